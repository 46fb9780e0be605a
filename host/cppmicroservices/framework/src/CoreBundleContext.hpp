#pragma once

#include "cppmicroservices/BundleActivator.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace cppmicroservices {

class CoreBundleContext;

// The framework's record of one installed bundle. Guarded by the core's mutex.
class BundlePrivate {
public:
    CoreBundleContext* core = nullptr;
    long id = 0;
    std::string location;
    std::string symbolicName;
    AnyMap headers;
    Bundle::State state = Bundle::STATE_INSTALLED;
    // Loaded when the bundle's activator is first started (the
    // declarative-services runtime loads a component's library itself when
    // it first makes the component); it stays loaded for the life of the
    // process: objects it made may outlive its bundle.
    void* library = nullptr;
    std::shared_ptr<BundleContextPrivate> context;
    BundleActivator* activator = nullptr;
    void (*destroyActivator)(BundleActivator*) = nullptr;
    // Set while Start or Stop runs, so that a listener cannot start or stop
    // the same bundle again underneath it.
    bool changing = false;
};

class BundleContextPrivate {
public:
    std::weak_ptr<CoreBundleContext> core;
    std::weak_ptr<BundlePrivate> bundle;
};

// A registered service. The registrant and users share it through
// registrations and references; the registry lists it while it is available.
struct ServiceRegistrationBasePrivate {
    std::weak_ptr<CoreBundleContext> core;
    std::weak_ptr<BundlePrivate> registrant;
    long id = 0;
    // The interfaces it is found under, and its "objectclass" property:
    // every name of its interface map, the factory's key among them.
    std::vector<std::string> interfaces;
    int ranking = 0;

    std::mutex mutex;
    ServiceProperties properties;
    bool available = true;
    // Set once Unregister has begun, while listeners still use the service.
    bool unregistering = false;
    InterfaceMapConstPtr service;
    std::shared_ptr<ServiceFactory> factory;
    // What the factory made, for each bundle that asked.
    std::map<long, InterfaceMapConstPtr> madeFor;
};

// The state of one framework: its bundles, its service registry and its
// bundle listeners.
class CoreBundleContext : public std::enable_shared_from_this<CoreBundleContext> {
public:
    explicit CoreBundleContext(std::ostream* logger);

    void log(const std::string& message);

    std::shared_ptr<BundlePrivate> bundleById(long id);
    std::vector<std::shared_ptr<BundlePrivate>> bundles();
    std::vector<std::shared_ptr<BundlePrivate>> install(const std::string& location);

    void start(const std::shared_ptr<BundlePrivate>& bundle);
    void stop(const std::shared_ptr<BundlePrivate>& bundle);
    void stopFramework();

    // Delivers `type` for `bundle` to every listener. A listener's exception
    // passes to the caller when `rethrow`; otherwise it is logged.
    void fire(BundleEvent::Type type, const std::shared_ptr<BundlePrivate>& bundle, bool rethrow);

    ServiceRegistrationBase registerService(const std::shared_ptr<BundlePrivate>& registrant,
                                            const InterfaceMapConstPtr& service, const ServiceProperties& properties);
    void unregister(const std::shared_ptr<ServiceRegistrationBasePrivate>& registration);
    // The services under `interfaceId` (every one when it is empty) that
    // match `filter`, best first.
    std::vector<ServiceReferenceU> references(const std::string& interfaceId, const LDAPFilter& filter = LDAPFilter());
    std::shared_ptr<void> getService(const std::shared_ptr<BundlePrivate>& user, const ServiceReferenceBase& reference);
    InterfaceMapConstPtr getServiceMap(const std::shared_ptr<BundlePrivate>& user,
                                       const std::shared_ptr<ServiceRegistrationBasePrivate>& registration);

    // Listener ids carry the adding bundle's id in their upper half, so that
    // a stopping bundle's listeners can be removed.
    ListenerToken addListener(const std::shared_ptr<BundlePrivate>& owner, const BundleListener& listener);
    ListenerToken addServiceListener(const std::shared_ptr<BundlePrivate>& owner, const ServiceListener& listener,
                                     const LDAPFilter& filter);
    void removeListener(ListenerToken token);

    Bundle handle(const std::shared_ptr<BundlePrivate>& bundle);

    std::mutex mutex;
    std::condition_variable stopped;

private:
    std::shared_ptr<BundlePrivate> makeBundle(const std::string& location);
    // Loads the bundle's library, once, and hands the bundle its context.
    void loadLibrary(const std::shared_ptr<BundlePrivate>& bundle);
    // Delivers `type` for `registration` to the service listeners whose
    // filter matches it; a listener's exception is logged.
    void fireService(ServiceEvent::Type type, const std::shared_ptr<ServiceRegistrationBasePrivate>& registration);

    std::ostream* logger_;
    std::vector<std::shared_ptr<BundlePrivate>> bundles_;
    long nextBundleId_ = 0;
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> registry_;
    long nextServiceId_ = 1;
    std::map<std::uint64_t, BundleListener> listeners_;
    std::map<std::uint64_t, std::pair<ServiceListener, LDAPFilter>> serviceListeners_;
    std::uint64_t nextListenerId_ = 1;
};

} // namespace cppmicroservices
