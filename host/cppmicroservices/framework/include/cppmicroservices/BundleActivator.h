#pragma once

#include "cppmicroservices/BundleContext.h"

namespace cppmicroservices {

// Started and stopped with its bundle, when the manifest's
// "bundle.activator" is true. The bundle exports
// "_us_create_activator_<symbolic name>" and "_us_destroy_activator_<symbolic name>".
class US_Framework_EXPORT BundleActivator {
public:
    virtual ~BundleActivator();
    virtual void Start(BundleContext context) = 0;
    virtual void Stop(BundleContext context) = 0;
};

} // namespace cppmicroservices
