#pragma once

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"

#include <chrono>

namespace cppmicroservices {

class FrameworkEvent;

// The system bundle, id 0: owns the bundles installed through its context.
class US_Framework_EXPORT Framework : public Bundle {
public:
    Framework() = default;
    explicit Framework(const Bundle& bundle);

    void Init();
    // Stops every active bundle, the last installed first.
    void Stop();
    // Waits until the framework is stopped; a zero `timeout` waits without
    // limit. Returns at once when it is not running.
    FrameworkEvent WaitForStop(const std::chrono::milliseconds& timeout);
};

} // namespace cppmicroservices
