/*
 * Pairs a kind of framework event with the bundle it concerns, fixed at construction and read back
 * as copies; Framework::WaitForStop reports its outcome as one.
 */
#pragma once

#include "cppmicroservices/Bundle.h"

namespace cppmicroservices {

class US_Framework_EXPORT FrameworkEvent {
public:
    // Each value is a separate bit.
    enum Type : unsigned {
        FRAMEWORK_STARTED = 0x01,
        FRAMEWORK_ERROR = 0x02,
        FRAMEWORK_WARNING = 0x10,
        FRAMEWORK_INFO = 0x20,
        FRAMEWORK_STOPPED = 0x40,
        FRAMEWORK_WAIT_TIMEDOUT = 0x200,
    };

    FrameworkEvent(Type type, Bundle bundle) : type_(type), bundle_(std::move(bundle)) { }
    Type GetType() const { return type_; }
    Bundle GetBundle() const { return bundle_; }

private:
    Type type_;
    Bundle bundle_;
};

} // namespace cppmicroservices
