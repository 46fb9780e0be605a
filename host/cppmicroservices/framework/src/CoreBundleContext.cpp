#include "CoreBundleContext.hpp"

#include "BundleArchive.hpp"
#include "loader/BundleFile.hpp"
#include "loader/FileReader.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace cppmicroservices {
namespace {

bool isActivatorDeclared(const AnyMap& headers)
{
    const auto it = headers.find(Constants::BUNDLE_ACTIVATOR);
    return it != headers.end() && it->second.Type() == typeid(bool) && any_cast<bool>(it->second);
}

// The scope a service is registered with: the registrant's, which this
// framework supports for shared objects and per-bundle factories, or else
// the one its kind implies.
std::string scopeOf(const ServiceProperties& properties, bool factory)
{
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
    return it != properties.end() && it->second.Type() == typeid(int) ? any_cast<int>(it->second) : 0;
}

} // namespace

CoreBundleContext::CoreBundleContext(std::ostream* logger) : logger_(logger)
{
    std::shared_ptr<BundlePrivate> system = makeBundle("System Bundle");
    system->symbolicName = "system_bundle";
    system->headers.emplace(Constants::BUNDLE_SYMBOLICNAME, system->symbolicName);
    system->state = Bundle::STATE_RESOLVED;
    bundles_.push_back(system);
}

void CoreBundleContext::log(const std::string& message)
{
    std::lock_guard<std::mutex> lock(mutex);
    (logger_ != nullptr ? *logger_ : std::cerr) << "cppmicroservices: " << message << '\n';
}

std::shared_ptr<BundlePrivate> CoreBundleContext::makeBundle(const std::string& location)
{
    auto bundle = std::make_shared<BundlePrivate>();
    bundle->core = this;
    bundle->id = nextBundleId_++;
    bundle->location = location;
    bundle->context = std::make_shared<BundleContextPrivate>();
    bundle->context->bundle = bundle;
    return bundle;
}

Bundle CoreBundleContext::handle(const std::shared_ptr<BundlePrivate>& bundle)
{
    if (!bundle) {
        return Bundle();
    }
    return Bundle(shared_from_this(), bundle);
}

std::shared_ptr<BundlePrivate> CoreBundleContext::bundleById(long id)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& bundle : bundles_) {
        if (bundle->id == id) {
            return bundle;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<BundlePrivate>> CoreBundleContext::bundles()
{
    std::lock_guard<std::mutex> lock(mutex);
    return bundles_;
}

std::vector<std::shared_ptr<BundlePrivate>> CoreBundleContext::install(const std::string& location)
{
    // The file is checked before anything of it is read or loaded, and it is
    // that file, by its absolute path, that the bundle's location names.
    qd::loader::BundleFile file;
    std::vector<detail::BundleManifest> manifests;
    try {
        file = qd::loader::BundleFile::check(location, qd::loader::Framework::Own);
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::vector<std::shared_ptr<BundlePrivate>> installed;
            std::copy_if(bundles_.begin(), bundles_.end(), std::back_inserter(installed),
                         [&](const auto& bundle) { return bundle->location == file.path(); });
            if (!installed.empty()) {
                return installed;
            }
        }
        const qd::loader::FileReader reader(file.path());
        manifests = detail::readBundleManifests(
            [&reader](std::uint64_t offset, std::size_t length) { return reader.read(offset, length); }, reader.size());
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(location + ": cannot install a bundle: " + error.what());
    }

    std::vector<std::shared_ptr<BundlePrivate>> installed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (detail::BundleManifest& manifest : manifests) {
            std::shared_ptr<BundlePrivate> bundle = makeBundle(file.path());
            bundle->context->core = weak_from_this();
            bundle->symbolicName = manifest.directory;
            bundle->headers = std::move(manifest.headers);
            bundles_.push_back(bundle);
            installed.push_back(bundle);
        }
    }
    for (const auto& bundle : installed) {
        fire(BundleEvent::BUNDLE_INSTALLED, bundle, false);
    }
    return installed;
}

void CoreBundleContext::loadLibrary(const std::shared_ptr<BundlePrivate>& bundle)
{
    if (bundle->library != nullptr) {
        return;
    }
    void* library = ::dlopen(bundle->location.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        throw std::runtime_error(std::string("not a loadable library: ")
                                 + (reason != nullptr ? reason : "unknown reason"));
    }
    bundle->library = library;
    const std::string setContextName = "_us_set_bundle_context_instance_" + bundle->symbolicName;
    if (void* setContext = ::dlsym(library, setContextName.c_str())) {
        reinterpret_cast<void (*)(BundleContextPrivate*)>(setContext)(bundle->context.get());
    }
}

void CoreBundleContext::start(const std::shared_ptr<BundlePrivate>& bundle)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (bundle->state == Bundle::STATE_ACTIVE) {
            return;
        }
        if (bundle->changing) {
            throw std::logic_error(bundle->location + ": bundle \"" + bundle->symbolicName
                                   + "\" is already being started or stopped");
        }
        if (bundle->state == Bundle::STATE_UNINSTALLED) {
            throw std::logic_error(bundle->location + ": bundle \"" + bundle->symbolicName + "\" is uninstalled");
        }
        bundle->changing = true;
        bundle->state = Bundle::STATE_STARTING;
    }
    if (bundle->id == 0) {
        std::lock_guard<std::mutex> lock(mutex);
        bundle->state = Bundle::STATE_ACTIVE;
        bundle->changing = false;
        return;
    }
    try {
        fire(BundleEvent::BUNDLE_STARTING, bundle, true);
        if (isActivatorDeclared(bundle->headers)) {
            loadLibrary(bundle);
            const std::string createName = "_us_create_activator_" + bundle->symbolicName;
            const std::string destroyName = "_us_destroy_activator_" + bundle->symbolicName;
            void* create = ::dlsym(bundle->library, createName.c_str());
            void* destroy = ::dlsym(bundle->library, destroyName.c_str());
            if (create == nullptr || destroy == nullptr) {
                throw std::runtime_error("the manifest declares an activator but the library does not export \""
                                         + (create == nullptr ? createName : destroyName) + "\"");
            }
            bundle->destroyActivator = reinterpret_cast<void (*)(BundleActivator*)>(destroy);
            bundle->activator = reinterpret_cast<BundleActivator* (*)()>(create)();
            if (bundle->activator == nullptr) {
                throw std::runtime_error("\"" + createName + "\" returned no activator");
            }
            bundle->activator->Start(BundleContext(bundle->context));
        }
    } catch (const std::exception& error) {
        // Undo what the listeners and the activator may have done.
        {
            std::lock_guard<std::mutex> lock(mutex);
            bundle->state = Bundle::STATE_STOPPING;
        }
        fire(BundleEvent::BUNDLE_STOPPING, bundle, false);
        if (bundle->activator != nullptr) {
            bundle->destroyActivator(bundle->activator);
            bundle->activator = nullptr;
        }
        std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> left;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& registration : registry_) {
                if (registration->registrant.lock() == bundle) {
                    left.push_back(registration);
                }
            }
            bundle->state = Bundle::STATE_RESOLVED;
            bundle->changing = false;
        }
        for (const auto& registration : left) {
            unregister(registration);
        }
        throw std::runtime_error(bundle->location + ": cannot start bundle \"" + bundle->symbolicName
                                 + "\": " + error.what());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        bundle->state = Bundle::STATE_ACTIVE;
        bundle->changing = false;
    }
    fire(BundleEvent::BUNDLE_STARTED, bundle, false);
}

void CoreBundleContext::stop(const std::shared_ptr<BundlePrivate>& bundle)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (bundle->state != Bundle::STATE_ACTIVE) {
            return;
        }
        if (bundle->changing) {
            throw std::logic_error(bundle->location + ": bundle \"" + bundle->symbolicName
                                   + "\" is already being started or stopped");
        }
        bundle->changing = true;
        bundle->state = Bundle::STATE_STOPPING;
    }
    fire(BundleEvent::BUNDLE_STOPPING, bundle, false);
    if (bundle->activator != nullptr) {
        try {
            bundle->activator->Stop(BundleContext(bundle->context));
        } catch (const std::exception& error) {
            log(bundle->location + ": the activator of bundle \"" + bundle->symbolicName
                + "\" failed to stop: " + error.what());
        }
        bundle->destroyActivator(bundle->activator);
        bundle->activator = nullptr;
    }

    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> registered;
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> used;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& registration : registry_) {
            (registration->registrant.lock() == bundle ? registered : used).push_back(registration);
        }
        const auto ownedByBundle
            = [&](std::uint64_t id) { return id >> 32U == static_cast<std::uint64_t>(bundle->id); };
        for (auto it = listeners_.begin(); it != listeners_.end();) {
            it = ownedByBundle(it->first) ? listeners_.erase(it) : std::next(it);
        }
        for (auto it = serviceListeners_.begin(); it != serviceListeners_.end();) {
            it = ownedByBundle(it->first) ? serviceListeners_.erase(it) : std::next(it);
        }
    }
    for (const auto& registration : registered) {
        unregister(registration);
    }
    // Services the bundle obtained from factories are given back.
    for (const auto& registration : used) {
        InterfaceMapConstPtr made;
        std::shared_ptr<ServiceFactory> factory;
        {
            std::lock_guard<std::mutex> lock(registration->mutex);
            const auto it = registration->madeFor.find(bundle->id);
            if (it == registration->madeFor.end()) {
                continue;
            }
            made = it->second;
            factory = registration->factory;
            registration->madeFor.erase(it);
        }
        if (factory) {
            try {
                factory->UngetService(handle(bundle), ServiceRegistrationBase(registration), made);
            } catch (const std::exception& error) {
                log("a service factory failed to release its service: " + std::string(error.what()));
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        bundle->state = Bundle::STATE_RESOLVED;
        bundle->changing = false;
    }
    fire(BundleEvent::BUNDLE_STOPPED, bundle, false);
}

void CoreBundleContext::stopFramework()
{
    std::vector<std::shared_ptr<BundlePrivate>> all = bundles();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if ((*it)->id != 0) {
            stop(*it);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        all.front()->state = Bundle::STATE_RESOLVED;
    }
    stopped.notify_all();
}

void CoreBundleContext::fire(BundleEvent::Type type, const std::shared_ptr<BundlePrivate>& bundle, bool rethrow)
{
    std::vector<BundleListener> listeners;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& entry : listeners_) {
            listeners.push_back(entry.second);
        }
    }
    const BundleEvent event(type, handle(bundle));
    for (const BundleListener& listener : listeners) {
        if (rethrow) {
            listener(event);
            continue;
        }
        try {
            listener(event);
        } catch (const std::exception& error) {
            log(bundle->location + ": a bundle listener failed: " + error.what());
        }
    }
}

ServiceRegistrationBase CoreBundleContext::registerService(const std::shared_ptr<BundlePrivate>& registrant,
                                                           const InterfaceMapConstPtr& service,
                                                           const ServiceProperties& properties)
{
    if (!service || service->empty()) {
        throw std::invalid_argument("RegisterService: the interface map is empty");
    }
    auto registration = std::make_shared<ServiceRegistrationBasePrivate>();
    registration->core = weak_from_this();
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
        if (!object && !registration->factory) {
            throw std::invalid_argument("RegisterService: no object for interface \"" + name + "\"");
        }
        registration->interfaces.push_back(name);
    }
    if (registration->interfaces.empty()) {
        throw std::invalid_argument("RegisterService: the interface map names no interface");
    }
    if (!registration->factory) {
        registration->service = service;
    }
    registration->ranking = rankingOf(properties);
    registration->properties[Constants::SERVICE_SCOPE] = scopeOf(properties, registration->factory != nullptr);
    registration->properties[Constants::OBJECTCLASS] = std::move(objectClass);
    {
        std::lock_guard<std::mutex> lock(mutex);
        registration->id = nextServiceId_++;
        registration->properties[Constants::SERVICE_ID] = registration->id;
        registry_.push_back(registration);
    }
    fireService(ServiceEvent::SERVICE_REGISTERED, registration);
    return ServiceRegistrationBase(registration);
}

void CoreBundleContext::unregister(const std::shared_ptr<ServiceRegistrationBasePrivate>& registration)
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
    fireService(ServiceEvent::SERVICE_UNREGISTERING, registration);
    {
        std::lock_guard<std::mutex> lock(registration->mutex);
        registration->available = false;
        made.swap(registration->madeFor);
        factory = registration->factory;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        registry_.erase(std::remove(registry_.begin(), registry_.end(), registration), registry_.end());
    }
    for (const auto& [bundleId, service] : made) {
        try {
            factory->UngetService(handle(bundleById(bundleId)), ServiceRegistrationBase(registration), service);
        } catch (const std::exception& error) {
            log("a service factory failed to release its service: " + std::string(error.what()));
        }
    }
    std::lock_guard<std::mutex> lock(registration->mutex);
    registration->service.reset();
    registration->factory.reset();
}

std::vector<ServiceReferenceU> CoreBundleContext::references(const std::string& interfaceId, const LDAPFilter& filter)
{
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> matching;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& registration : registry_) {
            const auto& names = registration->interfaces;
            if (interfaceId.empty() || std::find(names.begin(), names.end(), interfaceId) != names.end()) {
                matching.push_back(registration);
            }
        }
    }
    matching.erase(std::remove_if(matching.begin(), matching.end(),
                                  [&](const auto& registration) {
                                      return !filter.Match(ServiceReferenceBase(registration, interfaceId));
                                  }),
                   matching.end());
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

InterfaceMapConstPtr
CoreBundleContext::getServiceMap(const std::shared_ptr<BundlePrivate>& user,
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
        made = factory->GetService(handle(user), ServiceRegistrationBase(registration));
    } catch (const std::exception& error) {
        std::string message = what;
        message += " failed: ";
        message += error.what();
        log(message);
        return nullptr;
    }
    for (const std::string& name : registration->interfaces) {
        if (!made || made->count(name) == 0 || !made->at(name)) {
            std::string message = what;
            message += " made no object for \"";
            message += name;
            message += '"';
            log(message);
            return nullptr;
        }
    }
    std::lock_guard<std::mutex> lock(registration->mutex);
    if (!registration->available) {
        return nullptr;
    }
    return registration->madeFor.emplace(user->id, made).first->second;
}

std::shared_ptr<void> CoreBundleContext::getService(const std::shared_ptr<BundlePrivate>& user,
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

ListenerToken CoreBundleContext::addListener(const std::shared_ptr<BundlePrivate>& owner,
                                             const BundleListener& listener)
{
    if (!listener) {
        throw std::invalid_argument("AddBundleListener: the listener is empty");
    }
    std::lock_guard<std::mutex> lock(mutex);
    const std::uint64_t id = (static_cast<std::uint64_t>(owner->id) << 32U) | nextListenerId_++;
    listeners_.emplace(id, listener);
    return ListenerToken(id);
}

ListenerToken CoreBundleContext::addServiceListener(const std::shared_ptr<BundlePrivate>& owner,
                                                    const ServiceListener& listener, const LDAPFilter& filter)
{
    if (!listener) {
        throw std::invalid_argument("AddServiceListener: the listener is empty");
    }
    std::lock_guard<std::mutex> lock(mutex);
    const std::uint64_t id = (static_cast<std::uint64_t>(owner->id) << 32U) | nextListenerId_++;
    serviceListeners_.emplace(id, std::make_pair(listener, filter));
    return ListenerToken(id);
}

void CoreBundleContext::removeListener(ListenerToken token)
{
    std::lock_guard<std::mutex> lock(mutex);
    listeners_.erase(token.Id());
    serviceListeners_.erase(token.Id());
}

void CoreBundleContext::fireService(ServiceEvent::Type type,
                                    const std::shared_ptr<ServiceRegistrationBasePrivate>& registration)
{
    std::vector<std::pair<ServiceListener, LDAPFilter>> listeners;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& entry : serviceListeners_) {
            listeners.push_back(entry.second);
        }
    }
    const ServiceReferenceBase reference(registration, registration->interfaces.front());
    const ServiceEvent event(type, reference);
    for (const auto& [listener, filter] : listeners) {
        if (!filter.Match(reference)) {
            continue;
        }
        try {
            listener(event);
        } catch (const std::exception& error) {
            log("service " + std::to_string(registration->id) + ": a service listener failed: " + error.what());
        }
    }
}

} // namespace cppmicroservices
