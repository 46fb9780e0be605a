/*
 * Keeps the properties, bundle context and service reference an instance is activated with, and
 * returns them by value. No method changes them after construction, and the remaining operations
 * answer with a default-constructed bundle or throw, whatever their arguments.
 */
#include "ComponentContextImpl.hpp"

#include <stdexcept>

namespace cppmicroservices::scrimpl {

ComponentContextImpl::ComponentContextImpl(std::unordered_map<std::string, Any> properties, BundleContext bundleContext,
                                           ServiceReferenceBase reference)
    : properties_(std::move(properties)), bundleContext_(std::move(bundleContext)), reference_(std::move(reference))
{
}

// The caller gets its own map, so adding or removing entries in it does not affect what later
// calls return.
std::unordered_map<std::string, Any> ComponentContextImpl::GetProperties() const
{
    return properties_;
}

BundleContext ComponentContextImpl::GetBundleContext() const
{
    return bundleContext_;
}

// A singleton component is shared by all users, so there is no one using bundle.
Bundle ComponentContextImpl::GetUsingBundle() const
{
    return Bundle();
}

void ComponentContextImpl::EnableComponent(const std::string& name)
{
    throw std::logic_error("EnableComponent(\"" + name + "\"): enabling components is not supported by this runtime");
}

void ComponentContextImpl::DisableComponent(const std::string& name)
{
    throw std::logic_error("DisableComponent(\"" + name + "\"): disabling components is not supported by this runtime");
}

ServiceReferenceBase ComponentContextImpl::GetServiceReference() const
{
    return reference_;
}

// Throws instead of returning null. When a component calls this while it is being activated and
// does not catch the exception, ComponentManager::activate deletes the instance and reports the
// failure.
std::shared_ptr<void> ComponentContextImpl::LocateService(const std::string& refName, const std::string& /*type*/) const
{
    throw std::invalid_argument("LocateService: the component declares no reference \"" + refName + "\"");
}

std::vector<std::shared_ptr<void>> ComponentContextImpl::LocateServices(const std::string& refName,
                                                                        const std::string& /*type*/) const
{
    throw std::invalid_argument("LocateServices: the component declares no reference \"" + refName + "\"");
}

} // namespace cppmicroservices::scrimpl
