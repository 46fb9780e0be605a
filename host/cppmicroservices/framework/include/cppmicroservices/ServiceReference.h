#pragma once

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceReferenceBase.h"

namespace cppmicroservices {

// A service reference typed by the interface `S` it was obtained for.
template <class S>
class ServiceReference : public ServiceReferenceBase {
public:
    using ServiceType = S;

    ServiceReference() = default;
    // A reference for another interface converts to a false one; one of a
    // service that has `S` among its interfaces refers to it as an `S`.
    ServiceReference(const ServiceReferenceBase& base) // NOLINT(google-explicit-constructor)
        : ServiceReferenceBase(base.IsConvertibleTo(us_service_interface_iid<S>())
                                   ? ServiceReferenceBase(base.impl(), us_service_interface_iid<S>())
                                   : ServiceReferenceBase())
    {
    }
};

using ServiceReferenceU = ServiceReference<void>;

template <>
class ServiceReference<void> : public ServiceReferenceBase {
public:
    ServiceReference() = default;
    ServiceReference(const ServiceReferenceBase& base) // NOLINT(google-explicit-constructor)
        : ServiceReferenceBase(base)
    {
    }
};

} // namespace cppmicroservices

template <class S>
struct std::hash<cppmicroservices::ServiceReference<S>> : std::hash<cppmicroservices::ServiceReferenceBase> {
};
