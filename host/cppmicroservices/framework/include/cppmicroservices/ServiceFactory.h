#pragma once

#include "cppmicroservices/GlobalConfig.h"
#include "cppmicroservices/ServiceInterface.h"

namespace cppmicroservices {

class Bundle;
class ServiceRegistrationBase;

// Makes the service object on demand: the framework calls GetService the
// first time a bundle asks for the service and keeps the answer for that
// bundle. Registered by putting it in an interface map under
// "org.cppmicroservices.factory".
class US_Framework_EXPORT ServiceFactory {
public:
    virtual ~ServiceFactory();

    virtual InterfaceMapConstPtr GetService(const Bundle& bundle, const ServiceRegistrationBase& registration) = 0;
    virtual void UngetService(const Bundle& bundle, const ServiceRegistrationBase& registration,
                              const InterfaceMapConstPtr& service)
        = 0;
};

inline constexpr const char* SERVICE_FACTORY_KEY = "org.cppmicroservices.factory";

} // namespace cppmicroservices
