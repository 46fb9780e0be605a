/*
 * Tells a component instance about itself from three values fixed at construction, and refuses by
 * exception to enable or disable components or to locate services. ComponentManager::activate
 * makes one for each instance and passes it as a shared pointer, so the instance can hold on to
 * it.
 */
#pragma once

#include <cppmicroservices/servicecomponent/ComponentContext.hpp>

namespace cppmicroservices::scrimpl {

// The context handed to a component instance. The components this runtime
// runs declare no references, so there is nothing to locate.
class ComponentContextImpl final : public service::component::ComponentContext {
public:
    ComponentContextImpl(std::unordered_map<std::string, Any> properties, BundleContext bundleContext,
                         ServiceReferenceBase reference);

    std::unordered_map<std::string, Any> GetProperties() const override;
    BundleContext GetBundleContext() const override;
    Bundle GetUsingBundle() const override;
    void EnableComponent(const std::string& name) override;
    void DisableComponent(const std::string& name) override;
    ServiceReferenceBase GetServiceReference() const override;

protected:
    std::shared_ptr<void> LocateService(const std::string& refName, const std::string& type) const override;
    std::vector<std::shared_ptr<void>> LocateServices(const std::string& refName,
                                                      const std::string& type) const override;

private:
    std::unordered_map<std::string, Any> properties_;
    BundleContext bundleContext_;
    // Default-constructed when the instance is activated before the manager has stored its
    // registration, as with an immediate component.
    ServiceReferenceBase reference_;
};

} // namespace cppmicroservices::scrimpl
