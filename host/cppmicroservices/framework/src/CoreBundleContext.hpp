#pragma once

#include "cppmicroservices/BundleActivator.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/FrameworkFactory.h"

#include "Listeners.hpp"
#include "ServiceRegistry.hpp"

#include <chrono>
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

// The framework's record of one installed bundle. Its state is guarded by
// the core's mutex.
class BundlePrivate {
public:
    CoreBundleContext* core = nullptr;
    long id = 0;
    std::string location;
    std::string symbolicName;
    AnyMap headers;
    Bundle::State state = Bundle::STATE_INSTALLED;
    // Loaded at the activator's first start (a component's, by the
    // declarative-services runtime) and never unloaded: what it made may
    // outlive the bundle.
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

// The state of one framework: its bundles, with its service registry and its
// listeners beside them. The bundles' states are guarded by its mutex.
class CoreBundleContext : public std::enable_shared_from_this<CoreBundleContext> {
public:
    explicit CoreBundleContext(std::ostream* logger);

    void log(const std::string& message);

    std::shared_ptr<BundlePrivate> bundleById(long id);
    std::vector<std::shared_ptr<BundlePrivate>> bundles();
    std::vector<std::shared_ptr<BundlePrivate>> install(const std::string& location);

    Bundle::State stateOf(const BundlePrivate& bundle);
    void start(const std::shared_ptr<BundlePrivate>& bundle);
    void stop(const std::shared_ptr<BundlePrivate>& bundle);
    void uninstall(const std::shared_ptr<BundlePrivate>& bundle);
    // The framework, `system`, is starting unless it is active already.
    void initFramework(BundlePrivate& system);
    void stopFramework();
    // Whether `system` stopped within `timeout` (zero: however long it takes).
    bool waitForStop(const BundlePrivate& system, std::chrono::milliseconds timeout);

    // Delivers `type` for `bundle` to every bundle listener. A listener's
    // exception passes to the caller when `rethrow`; otherwise it is logged.
    void fire(BundleEvent::Type type, const std::shared_ptr<BundlePrivate>& bundle, bool rethrow);

    ServiceRegistry& services() { return services_; }
    Listeners& listeners() { return listeners_; }

    Bundle handle(const std::shared_ptr<BundlePrivate>& bundle);

private:
    std::shared_ptr<BundlePrivate> makeBundle(const std::string& location);
    // Loads the bundle's library, once, and hands the bundle its context.
    void loadLibrary(const std::shared_ptr<BundlePrivate>& bundle);
    // Makes and starts the activator the bundle's manifest declares.
    void startActivator(const std::shared_ptr<BundlePrivate>& bundle);
    // Stops and destroys the bundle's activator, if it has one.
    void stopActivator(const std::shared_ptr<BundlePrivate>& bundle);
    void setState(BundlePrivate& bundle, Bundle::State state, bool changing);

    std::mutex mutex_;
    std::condition_variable stopped_;
    std::ostream* logger_;
    std::vector<std::shared_ptr<BundlePrivate>> bundles_;
    long nextBundleId_ = 0;
    ServiceRegistry services_;
    Listeners listeners_;
};

} // namespace cppmicroservices
