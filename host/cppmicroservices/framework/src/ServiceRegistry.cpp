/*
 * Holds the registered services, finds them by interface and filter, and hands out their objects,
 * either shared or made per bundle by a factory. The registry's mutex guards the list and the id
 * counter, while each registration's own mutex guards its state. The two are not held together
 * here, and listeners and factories are called with neither held, so they may call back into the
 * registry. Since state can change during such calls, it is checked again afterwards.
 */
#include "ServiceRegistry.hpp"

#include "CoreBundleContext.hpp"

#include <algorithm>
#include <stdexcept>

namespace cppmicroservices {
namespace {

// The scope a service is registered with: the registrant's, which this
// framework supports for shared objects and per-bundle factories, or else
// the one its kind implies.
std::string scopeOf(const ServiceProperties& properties, bool factory)
{
    // Checked before the service is published, so a registration with an unsupported scope throws
    // and leaves nothing behind.
    const auto it = properties.find(Constants::SERVICE_SCOPE);
    if (it == properties.end()) {
        return factory ? Constants::SCOPE_BUNDLE : Constants::SCOPE_SINGLETON;
    }
    const auto* scope = any_cast<std::string>(&it->second);
    if (scope == nullptr || (*scope != Constants::SCOPE_SINGLETON && *scope != Constants::SCOPE_BUNDLE)) {
        throw std::invalid_argument("RegisterService: \"service.scope\" " + it->second.ToString()
                                    + " is not supported; this framework supports \"singleton\" and \"bundle\"");
    }
    return *scope;
}

int rankingOf(const ServiceProperties& properties)
{
    const auto it = properties.find(Constants::SERVICE_RANKING);
    // Only a ranking stored as exactly an int counts; a long or a string is treated as 0, the same
    // as no ranking.
    return it != properties.end() && it->second.Type() == typeid(int) ? any_cast<int>(it->second) : 0;
}

} // namespace

ServiceRegistry::ServiceRegistry(CoreBundleContext& core) : core_(core)
{
}

// Builds the whole record first and adds it to the list last, so that a failure throws with the
// registry unchanged and other threads never find a half-filled one. Listeners hear of the service
// once it can be found.
ServiceRegistrationBase ServiceRegistry::registerService(const std::shared_ptr<BundlePrivate>& registrant,
                                                         const InterfaceMapConstPtr& service,
                                                         const ServiceProperties& properties)
{
    if (!service || service->empty()) {
        throw std::invalid_argument("RegisterService: the interface map is empty");
    }
    auto registration = std::make_shared<ServiceRegistrationBasePrivate>();
    // Weak, so a registration kept by a bundle does not keep the framework alive.
    registration->core = core_.weak_from_this();
    registration->registrant = registrant;
    registration->properties = properties;
    const auto factory = service->find(SERVICE_FACTORY_KEY);
    if (factory != service->end()) {
        if (!factory->second) {
            throw std::invalid_argument("RegisterService: the service factory is null");
        }
        registration->factory = std::static_pointer_cast<ServiceFactory>(factory->second);
    }
    // With a factory, the other entries only name the interfaces.
    std::vector<std::string> objectClass;
    for (const auto& [name, object] : *service) {
        objectClass.push_back(name);
        if (name == SERVICE_FACTORY_KEY) {
            continue;
        }
        // A null object is accepted only when a factory will supply the real one later.
        if (!object && !registration->factory) {
            throw std::invalid_argument("RegisterService: no object for interface \"" + name + "\"");
        }
        registration->interfaces.push_back(name);
    }
    if (registration->interfaces.empty()) {
        throw std::invalid_argument("RegisterService: the interface map names no interface");
    }
    // With a factory, `service` stays null; getServiceMap() takes that as the sign to ask the
    // factory.
    if (!registration->factory) {
        registration->service = service;
    }
    registration->ranking = rankingOf(properties);
    // These entries overwrite whatever the registrant supplied under the same keys, so they
    // reflect the registry's own view.
    registration->properties[Constants::SERVICE_SCOPE] = scopeOf(properties, registration->factory != nullptr);
    registration->properties[Constants::OBJECTCLASS] = std::move(objectClass);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The id is assigned under the lock, together with the insertion, so ids are unique and
        // the list is in ascending id order.
        registration->id = nextServiceId_++;
        registration->properties[Constants::SERVICE_ID] = registration->id;
        registry_.push_back(registration);
    }
    core_.listeners().fire(ServiceEvent::SERVICE_REGISTERED, registration);
    return ServiceRegistrationBase(registration);
}

// Withdraws a service in two steps. `unregistering` first bars a second call, even one from a
// listener, while `available` stays true during the event. Only afterwards is the service closed
// to new users, taken off the list and its factory-made objects given back.
void ServiceRegistry::unregister(const std::shared_ptr<ServiceRegistrationBasePrivate>& registration)
{
    std::map<long, InterfaceMapConstPtr> made;
    std::shared_ptr<ServiceFactory> factory;
    {
        std::lock_guard<std::mutex> lock(registration->mutex);
        if (!registration->available || registration->unregistering) {
            throw std::logic_error("the service " + std::to_string(registration->id) + " is already unregistered");
        }
        registration->unregistering = true;
    }
    // Users hear of it while the service is still there to give back.
    core_.listeners().fire(ServiceEvent::SERVICE_UNREGISTERING, registration);
    {
        std::lock_guard<std::mutex> lock(registration->mutex);
        registration->available = false;
        // Taking the whole map under the lock leaves it empty, so a concurrent releaseAll() finds
        // nothing to give back a second time.
        made.swap(registration->madeFor);
        factory = registration->factory;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        registry_.erase(std::remove(registry_.begin(), registry_.end(), registration), registry_.end());
    }
    for (const auto& [bundleId, service] : made) {
        giveBack(factory, core_.handle(core_.bundleById(bundleId)), registration, service);
    }
    // The record itself lives on as long as handles refer to it, so the object and the factory are
    // dropped explicitly, after the factory has had its objects back.
    std::lock_guard<std::mutex> lock(registration->mutex);
    registration->service.reset();
    registration->factory.reset();
}

// Returns the matching services, best first. An empty `interfaceId` accepts any interface, and
// each reference then names the service's first one.
std::vector<ServiceReferenceU> ServiceRegistry::references(const std::string& interfaceId, const LDAPFilter& filter)
{
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> matching;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& registration : registry_) {
            const auto& names = registration->interfaces;
            if (interfaceId.empty() || std::find(names.begin(), names.end(), interfaceId) != names.end()) {
                matching.push_back(registration);
            }
        }
    }
    // Done on the copy after the registry's lock is released, because Match() locks each
    // registration's mutex.
    matching.erase(std::remove_if(matching.begin(), matching.end(),
                                  [&](const auto& registration) {
                                      return !filter.Match(ServiceReferenceBase(registration, interfaceId));
                                  }),
                   matching.end());
    // Higher ranking first, then lower id. Services given as id 4 ranking 0, id 9 ranking 5 and id
    // 2 ranking 0 come out as 9, 2, 4.
    std::stable_sort(matching.begin(), matching.end(), [](const auto& a, const auto& b) {
        return a->ranking != b->ranking ? a->ranking > b->ranking : a->id < b->id;
    });
    std::vector<ServiceReferenceU> refs;
    refs.reserve(matching.size());
    for (const auto& registration : matching) {
        refs.emplace_back(
            ServiceReferenceBase(registration, interfaceId.empty() ? registration->interfaces.front() : interfaceId));
    }
    return refs;
}

// Returns the object map for `user`: the shared one, one made for this bundle earlier, or a new
// one from the factory. The factory runs outside the lock, so it may use the registry. Returns
// null if the service is unavailable, the factory throws a std::exception, or it fails to supply
// an object for every interface; the last two are logged.
InterfaceMapConstPtr ServiceRegistry::getServiceMap(const std::shared_ptr<BundlePrivate>& user,
                                                    const std::shared_ptr<ServiceRegistrationBasePrivate>& registration)
{
    std::shared_ptr<ServiceFactory> factory;
    {
        std::lock_guard<std::mutex> lock(registration->mutex);
        if (!registration->available) {
            return nullptr;
        }
        if (registration->service) {
            return registration->service;
        }
        const auto it = registration->madeFor.find(user->id);
        if (it != registration->madeFor.end()) {
            return it->second;
        }
        factory = registration->factory;
    }
    const std::string what
        = "the factory of service " + std::to_string(registration->id) + " (" + registration->interfaces.front() + ")";
    InterfaceMapConstPtr made;
    try {
        made = factory->GetService(core_.handle(user), ServiceRegistrationBase(registration));
    } catch (const std::exception& error) {
        std::string message = what;
        message += " failed: ";
        message += error.what();
        core_.log(message);
        return nullptr;
    }
    for (const std::string& name : registration->interfaces) {
        // The order of the tests matters: at() would throw for a missing name, and a null map has
        // no entries to count.
        if (!made || made->count(name) == 0 || !made->at(name)) {
            std::string message = what;
            message += " made no object for \"";
            message += name;
            message += '"';
            core_.log(message);
            return nullptr;
        }
    }
    std::lock_guard<std::mutex> lock(registration->mutex);
    // The service may have been unregistered while the factory ran; storing the object now would
    // put it in a map that unregister() has already emptied.
    if (!registration->available) {
        return nullptr;
    }
    // emplace() keeps an existing entry, so if two threads made an object for the same bundle at
    // once, both return the one stored first.
    return registration->madeFor.emplace(user->id, made).first->second;
}

// Returns the object for the interface the reference names, or the first interface if it names
// none. An empty reference throws, whereas a service that is gone gives null.
std::shared_ptr<void> ServiceRegistry::getService(const std::shared_ptr<BundlePrivate>& user,
                                                  const ServiceReferenceBase& reference)
{
    const auto& registration = reference.impl();
    if (!registration) {
        throw std::invalid_argument("GetService: the service reference is empty");
    }
    const InterfaceMapConstPtr map = getServiceMap(user, registration);
    if (!map) {
        return nullptr;
    }
    const std::string name
        = reference.GetInterfaceId().empty() ? registration->interfaces.front() : reference.GetInterfaceId();
    const auto it = map->find(name);
    return it == map->end() ? nullptr : it->second;
}

// Collects the registrant's services first and unregisters them after releasing the lock, since
// unregister() takes the same mutex and changes the list.
void ServiceRegistry::unregisterAll(const std::shared_ptr<BundlePrivate>& registrant)
{
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> registered;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::copy_if(registry_.begin(), registry_.end(), std::back_inserter(registered),
                     [&](const auto& registration) { return registration->registrant.lock() == registrant; });
    }
    for (const auto& registration : registered) {
        unregister(registration);
    }
}

// Gives back what factories made for `user`, working on a copy of the list so that no lock is held
// while a factory runs. Shared services have no entry in `madeFor` and are passed over.
void ServiceRegistry::releaseAll(const std::shared_ptr<BundlePrivate>& user)
{
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> listed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listed = registry_;
    }
    for (const auto& registration : listed) {
        InterfaceMapConstPtr made;
        std::shared_ptr<ServiceFactory> factory;
        {
            std::lock_guard<std::mutex> lock(registration->mutex);
            const auto it = registration->madeFor.find(user->id);
            if (it == registration->madeFor.end()) {
                continue;
            }
            made = it->second;
            factory = registration->factory;
            // Removed before the factory is called, so the same object cannot be given back twice.
            // `made` keeps it alive until then.
            registration->madeFor.erase(it);
        }
        if (factory) {
            giveBack(factory, core_.handle(user), registration, made);
        }
    }
}

// Logs a std::exception from the factory instead of passing it on, so one failing factory does not
// stop the callers' loops over the remaining objects.
void ServiceRegistry::giveBack(const std::shared_ptr<ServiceFactory>& factory, const Bundle& user,
                               const std::shared_ptr<ServiceRegistrationBasePrivate>& registration,
                               const InterfaceMapConstPtr& made)
{
    try {
        factory->UngetService(user, ServiceRegistrationBase(registration), made);
    } catch (const std::exception& error) {
        core_.log("a service factory failed to release its service: " + std::string(error.what()));
    }
}

} // namespace cppmicroservices
