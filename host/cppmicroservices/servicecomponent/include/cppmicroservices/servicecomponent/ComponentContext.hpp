/*
 * Defines the interface through which a component instance reaches its properties, its bundle and
 * its bound services. The public templates add the type: they pass the interface id of `T` to the
 * protected virtual overloads, which return untyped pointers, and cast the results back. An
 * implementation therefore overrides only the untyped forms.
 */
#pragma once

#include "cppmicroservices/Any.h"
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceReference.h"
#include "cppmicroservices/servicecomponent/ServiceComponentExport.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::service::component {

// What the runtime tells a component instance about itself: its
// properties, its bundle and the services bound to its references.
class US_ServiceComponent_EXPORT ComponentContext {
public:
    virtual ~ComponentContext() noexcept;

    virtual std::unordered_map<std::string, cppmicroservices::Any> GetProperties() const = 0;
    virtual cppmicroservices::BundleContext GetBundleContext() const = 0;
    virtual cppmicroservices::Bundle GetUsingBundle() const = 0;
    virtual void EnableComponent(const std::string& name) = 0;
    virtual void DisableComponent(const std::string& name) = 0;
    virtual cppmicroservices::ServiceReferenceBase GetServiceReference() const = 0;

    // The cast from void is unchecked, so the pointer must have been stored as a `T*` for the id
    // that is passed along. A null result stays null.
    template <class T>
    std::shared_ptr<T> LocateService(const std::string& refName) const
    {
        return std::static_pointer_cast<T>(LocateService(refName, us_service_interface_iid<T>()));
    }

    // Keeps the order and number of the untyped results, null entries included.
    template <class T>
    std::vector<std::shared_ptr<T>> LocateServices(const std::string& refName) const
    {
        std::vector<std::shared_ptr<T>> objects;
        for (const auto& object : LocateServices(refName, us_service_interface_iid<T>())) {
            objects.push_back(std::static_pointer_cast<T>(object));
        }
        return objects;
    }

protected:
    // An override in a derived class hides the one-argument template of the same name there, so
    // typed lookups go through a ComponentContext pointer or reference.
    virtual std::shared_ptr<void> LocateService(const std::string& refName, const std::string& type) const = 0;
    virtual std::vector<std::shared_ptr<void>> LocateServices(const std::string& refName,
                                                              const std::string& type) const = 0;
};

} // namespace cppmicroservices::service::component
