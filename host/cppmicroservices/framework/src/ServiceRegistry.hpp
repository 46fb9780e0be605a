#pragma once

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/ServiceFactory.h"
#include "cppmicroservices/ServiceProperties.h"
#include "cppmicroservices/ServiceReference.h"
#include "cppmicroservices/ServiceRegistration.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cppmicroservices {

class BundlePrivate;
class CoreBundleContext;
struct ServiceRegistrationBasePrivate;

// The framework's services: it lists each while it is available, and gives
// out, and takes back, what factories make for each bundle.
class ServiceRegistry {
public:
    explicit ServiceRegistry(CoreBundleContext& core);

    ServiceRegistrationBase registerService(const std::shared_ptr<BundlePrivate>& registrant,
                                            const InterfaceMapConstPtr& service, const ServiceProperties& properties);
    void unregister(const std::shared_ptr<ServiceRegistrationBasePrivate>& registration);
    // Unregisters every service `registrant` registered.
    void unregisterAll(const std::shared_ptr<BundlePrivate>& registrant);
    // Gives back to their factories the services `user` obtained from them.
    void releaseAll(const std::shared_ptr<BundlePrivate>& user);

    // The services under `interfaceId` (every one when it is empty) that
    // match `filter`, best first.
    std::vector<ServiceReferenceU> references(const std::string& interfaceId, const LDAPFilter& filter = LDAPFilter());
    std::shared_ptr<void> getService(const std::shared_ptr<BundlePrivate>& user, const ServiceReferenceBase& reference);
    InterfaceMapConstPtr getServiceMap(const std::shared_ptr<BundlePrivate>& user,
                                       const std::shared_ptr<ServiceRegistrationBasePrivate>& registration);

private:
    // Hands `made` back to `factory`; its exception is logged.
    void giveBack(const std::shared_ptr<ServiceFactory>& factory, const Bundle& user,
                  const std::shared_ptr<ServiceRegistrationBasePrivate>& registration,
                  const InterfaceMapConstPtr& made);

    CoreBundleContext& core_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> registry_;
    long nextServiceId_ = 1;
};

} // namespace cppmicroservices
