#pragma once

#include "cppmicroservices/ServiceReference.h"

#include <memory>

namespace cppmicroservices {

// What a ServiceTracker does as services come and go: the object it tracks
// for a service (null: the service is not tracked), and what it does when a
// tracked service changes or goes.
template <class S, class T = S>
struct ServiceTrackerCustomizer {
    struct TypeTraits {
        using ServiceType = S;
        using TrackedType = T;
        using TrackedParamType = T;
    };
    using TrackedParamType = typename TypeTraits::TrackedParamType;

    virtual ~ServiceTrackerCustomizer() = default;

    virtual std::shared_ptr<TrackedParamType> AddingService(const ServiceReference<S>& reference) = 0;
    virtual void ModifiedService(const ServiceReference<S>& reference, const std::shared_ptr<TrackedParamType>& service)
        = 0;
    virtual void RemovedService(const ServiceReference<S>& reference, const std::shared_ptr<TrackedParamType>& service)
        = 0;
};

} // namespace cppmicroservices
