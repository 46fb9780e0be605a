/*
 * Runs one component from loading its library to deleting its instance. enable activates an
 * immediate component at once and, if there are interfaces, registers this object as a service
 * factory, so that otherwise the first GetService activates it. Both routes end in activate, which
 * makes the instance and keeps its interface map for later requests. dispose withdraws the
 * registration and then the instance. mutex_ guards the instance, the map and the registration.
 */
#include "ComponentManager.hpp"

#include "ComponentContextImpl.hpp"

#include <cppmicroservices/Constants.h>

#include <dlfcn.h>

#include <iostream>
#include <stdexcept>

namespace cppmicroservices::scrimpl {
namespace {

// Turns a class name into the form used in exported symbols: "a::b::C" becomes "a_b_C". A single
// ':' is copied as it is.
std::string symbolStem(const std::string& implementationClass)
{
    std::string stem;
    for (std::size_t i = 0; i < implementationClass.size(); ++i) {
        if (implementationClass.compare(i, 2, "::") == 0) {
            stem += '_';
            ++i;
        } else {
            stem += implementationClass[i];
        }
    }
    return stem;
}

} // namespace

ComponentManager::ComponentManager(ComponentMetadata metadata, BundleContext bundleContext, const std::string& location,
                                   long id)
    : metadata_(std::move(metadata)), bundleContext_(std::move(bundleContext)), location_(location)
{
    // These replace entries of the same name from the metadata. They are set before anything reads
    // the map, so the registration and the component's context show the same values.
    metadata_.properties["component.name"] = metadata_.name;
    metadata_.properties["component.id"] = id;
    metadata_.properties[Constants::SERVICE_SCOPE] = Constants::SCOPE_SINGLETON;
    newInstanceName_ = "NewInstance_" + symbolStem(metadata_.implementationClass);
}

void ComponentManager::loadLibrary()
{
    if (newInstance_ != nullptr) {
        return;
    }
    // Another reference to the library when the framework loaded it for an
    // activator; it is never given back.
    void* library = ::dlopen(location_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Read once and kept, because dlerror clears the error as it reports it.
        const char* reason = ::dlerror();
        throw std::runtime_error("component \"" + metadata_.name + "\": the library cannot be loaded: "
                                 + (reason != nullptr ? reason : "unknown reason"));
    }
    const std::string deleteName = "DeleteInstance_" + newInstanceName_.substr(std::string("NewInstance_").size());
    void* create = ::dlsym(library, newInstanceName_.c_str());
    void* destroy = ::dlsym(library, deleteName.c_str());
    // Both are required before any instance is made, since an instance without its delete function
    // could not be destroyed.
    if (create == nullptr || destroy == nullptr) {
        throw std::runtime_error("component \"" + metadata_.name + "\": the library does not export \""
                                 + (create == nullptr ? newInstanceName_ : deleteName) + "\"");
    }
    const std::string setContextName
        = "_us_set_bundle_context_instance_" + bundleContext_.GetBundle().GetSymbolicName();
    // The symbol is optional. It is called before the first instance is made, so the context is
    // already in place when the component's code runs.
    if (void* setContext = ::dlsym(library, setContextName.c_str())) {
        reinterpret_cast<void (*)(BundleContextPrivate*)>(setContext)(bundleContext_.impl().get());
    }
    // Set only after every check has passed: a non-null newInstance_ marks the library as ready,
    // and a failed attempt is repeated on the next call.
    newInstance_ = reinterpret_cast<ComponentInstance* (*)()>(create);
    deleteInstance_ = reinterpret_cast<void (*)(ComponentInstance*)>(destroy);
}

// A live instance is deactivated and deleted in dispose, not here, so dispose has to come first.
ComponentManager::~ComponentManager() = default;

void ComponentManager::enable()
{
    if (metadata_.immediate) {
        std::lock_guard<std::mutex> lock(mutex_);
        activate();
    }
    if (metadata_.interfaces.empty()) {
        return;
    }
    auto map = std::make_shared<InterfaceMap>();
    // shared_from_this needs this object to be owned by a shared_ptr already, so enable cannot be
    // called from the constructor.
    map->emplace(SERVICE_FACTORY_KEY, std::static_pointer_cast<void>(shared_from_this()));
    for (const std::string& name : metadata_.interfaces) {
        // Null for now, as the objects come from GetService.
        map->emplace(name, nullptr);
    }
    ServiceProperties properties(metadata_.properties.begin(), metadata_.properties.end());
    // Called without the lock, because listeners may ask for the service during registration, and
    // GetService takes the same non-recursive mutex.
    ServiceRegistrationU registration = bundleContext_.RegisterService(map, properties);
    std::lock_guard<std::mutex> lock(mutex_);
    registration_ = registration;
}

// The caller must hold mutex_. A failure leaves instance_ and services_ unset, so the next call
// tries again.
InterfaceMapConstPtr ComponentManager::activate()
{
    if (services_) {
        return services_;
    }
    try {
        loadLibrary();
    } catch (const std::exception& error) {
        throw std::runtime_error(location_ + ": " + error.what());
    }
    ComponentInstance* made = newInstance_();
    if (made == nullptr) {
        throw std::runtime_error(location_ + ": component \"" + metadata_.name + "\": \"" + newInstanceName_
                                 + "\" returned no instance");
    }
    try {
        auto context = std::make_shared<ComponentContextImpl>(metadata_.properties, bundleContext_,
                                                              registration_ ? registration_.GetReference()
                                                                            : ServiceReferenceBase());
        made->CreateInstance(context);
        made->BindReferences(context);
        made->Activate();
        InterfaceMapPtr services = made->GetInterfaceMap();
        // A component that declares no interfaces may return a null map.
        if (!metadata_.interfaces.empty() && !services) {
            throw std::runtime_error("the instance provides no interfaces");
        }
        services_ = services;
    } catch (const std::exception& error) {
        // instance_ is not set yet, so dispose would not find this instance; it has to be deleted
        // here.
        deleteInstance_(made);
        throw std::runtime_error(location_ + ": component \"" + metadata_.name
                                 + "\" cannot be activated: " + error.what());
    }
    instance_ = made;
    return services_;
}

// The requesting bundle is ignored, so all bundles share one instance. Requests that arrive during
// activation wait for the lock and then get the same map.
InterfaceMapConstPtr ComponentManager::GetService(const Bundle& /*bundle*/,
                                                  const ServiceRegistrationBase& /*registration*/)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return activate();
}

// Nothing to release, as the shared instance lives until dispose.
void ComponentManager::UngetService(const Bundle& /*bundle*/, const ServiceRegistrationBase& /*registration*/,
                                    const InterfaceMapConstPtr& /*service*/)
{
}

void ComponentManager::dispose()
{
    ServiceRegistrationU registration;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the lock but unregistered outside it, since listeners may call back into
        // GetService. A second dispose finds nothing to unregister.
        std::swap(registration, registration_);
    }
    if (registration) {
        try {
            registration.Unregister();
        } catch (const std::logic_error&) {
            // The framework unregistered it already.
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (instance_ == nullptr) {
        return;
    }
    ComponentInstance* instance = instance_;
    instance_ = nullptr;
    services_.reset();
    try {
        instance->Deactivate();
        instance->UnbindReferences();
    } catch (const std::exception& error) {
        // Only reported, so that the instance is still deleted below. When Deactivate throws,
        // UnbindReferences is skipped.
        std::cerr << "declarative_services: " << location_ << ": component \"" << metadata_.name
                  << "\" failed to deactivate: " << error.what() << '\n';
    }
    deleteInstance_(instance);
}

} // namespace cppmicroservices::scrimpl
