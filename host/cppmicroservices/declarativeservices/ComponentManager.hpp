#pragma once

#include "ComponentMetadata.hpp"

#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/ServiceFactory.h>
#include <cppmicroservices/servicecomponent/detail/ComponentInstance.hpp>

#include <memory>
#include <mutex>
#include <string>

namespace cppmicroservices::scrimpl {

using service::component::detail::ComponentInstance;

// One component of a started bundle: its service registration and, once
// activated, its single instance, shared by every bundle that gets the
// service. The instance lives until the component is disposed when its
// bundle stops.
class ComponentManager : public ServiceFactory, public std::enable_shared_from_this<ComponentManager> {
public:
    // Nothing of the bundle's library is loaded before the component is
    // first made (at its first GetService, or at once when it is immediate).
    ComponentManager(ComponentMetadata metadata, BundleContext bundleContext, const std::string& location, long id);
    ~ComponentManager() override;

    // Registers the component's service; an immediate component is
    // activated first.
    void enable();
    // Unregisters the service, then deactivates and deletes the instance.
    void dispose();

    InterfaceMapConstPtr GetService(const Bundle& bundle, const ServiceRegistrationBase& registration) override;
    // The instance is kept until its bundle stops, also when no bundle uses it.
    void UngetService(const Bundle& bundle, const ServiceRegistrationBase& registration,
                      const InterfaceMapConstPtr& service) override;

    const ComponentMetadata& metadata() const { return metadata_; }

private:
    // Loads the bundle's library, hands the bundle its context and finds the
    // component's "NewInstance_" and "DeleteInstance_" exports; throws
    // std::runtime_error naming what is missing.
    void loadLibrary();
    InterfaceMapConstPtr activate();

    ComponentMetadata metadata_;
    BundleContext bundleContext_;
    std::string location_;
    std::string newInstanceName_;
    ComponentInstance* (*newInstance_)() = nullptr;
    void (*deleteInstance_)(ComponentInstance*) = nullptr;

    std::mutex mutex_;
    ServiceRegistrationU registration_;
    ComponentInstance* instance_ = nullptr;
    InterfaceMapConstPtr services_;
};

} // namespace cppmicroservices::scrimpl
