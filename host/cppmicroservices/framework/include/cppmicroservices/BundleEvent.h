#pragma once

#include "cppmicroservices/Bundle.h"

#include <functional>

namespace cppmicroservices {

// A change in a bundle's life cycle, delivered to bundle listeners on the
// thread that caused it.
class US_Framework_EXPORT BundleEvent {
public:
    enum Type : unsigned {
        BUNDLE_INSTALLED = 0x01,
        BUNDLE_STARTED = 0x02,
        BUNDLE_STOPPED = 0x04,
        BUNDLE_UPDATED = 0x08,
        BUNDLE_UNINSTALLED = 0x10,
        BUNDLE_RESOLVED = 0x20,
        BUNDLE_UNRESOLVED = 0x40,
        BUNDLE_STARTING = 0x80,
        BUNDLE_STOPPING = 0x100,
        BUNDLE_LAZY_ACTIVATION = 0x200,
    };

    BundleEvent(Type type, Bundle bundle) : type_(type), bundle_(std::move(bundle)) { }

    Type GetType() const { return type_; }
    Bundle GetBundle() const { return bundle_; }

private:
    Type type_;
    Bundle bundle_;
};

using BundleListener = std::function<void(const BundleEvent&)>;

} // namespace cppmicroservices
