#pragma once

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/ListenerToken.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceFactory.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceProperties.h"
#include "cppmicroservices/ServiceReference.h"
#include "cppmicroservices/ServiceRegistration.h"

#include <memory>
#include <string>
#include <vector>

namespace cppmicroservices {

class BundleContextPrivate;

// A bundle's access to the framework: installing bundles, registering and
// finding services, listening to bundle events. Every operation on a context
// whose bundle is no longer active throws std::runtime_error.
class US_Framework_EXPORT BundleContext {
public:
    BundleContext() = default;
    explicit operator bool() const { return static_cast<bool>(d_); }
    bool operator==(const BundleContext& other) const { return d_ == other.d_; }

    Bundle GetBundle() const;
    Bundle GetBundle(long id) const;
    std::vector<Bundle> GetBundles() const;

    // Installs the bundles in the shared library at `location`: reads the
    // resource archive appended to the file and the manifest of each bundle
    // in it, loads the library and hands each bundle its context. A location
    // installed before gives its bundles again. Throws std::runtime_error
    // naming the location and what is wrong with it.
    std::vector<Bundle> InstallBundles(const std::string& location);

    // Registers `service` under the interface names of its map; a map holding
    // a ServiceFactory under SERVICE_FACTORY_KEY registers the factory.
    ServiceRegistrationU RegisterService(const InterfaceMapConstPtr& service,
                                         const ServiceProperties& properties = ServiceProperties());

    template <class I1, class... Interfaces, class Impl>
    ServiceRegistrationU RegisterService(const std::shared_ptr<Impl>& impl,
                                         const ServiceProperties& properties = ServiceProperties())
    {
        return RegisterService(InterfaceMapConstPtr(MakeInterfaceMap<I1, Interfaces...>(impl)), properties);
    }

    // The best service registered under `interfaceId` (highest ranking, then
    // first registered); false when there is none.
    ServiceReferenceU GetServiceReference(const std::string& interfaceId) const;
    // The services registered under `interfaceId` (every service when it is
    // empty) whose properties match `filter`, an LDAP filter (LDAPFilter),
    // best first. Throws std::invalid_argument for a filter that is not one.
    std::vector<ServiceReferenceU> GetServiceReferences(const std::string& interfaceId,
                                                        const std::string& filter = std::string()) const;

    template <class S>
    ServiceReference<S> GetServiceReference() const
    {
        return GetServiceReference(us_service_interface_iid<S>());
    }

    template <class S>
    std::vector<ServiceReference<S>> GetServiceReferences(const std::string& filter = std::string()) const
    {
        std::vector<ServiceReference<S>> typed;
        for (const ServiceReferenceU& reference : GetServiceReferences(us_service_interface_iid<S>(), filter)) {
            typed.emplace_back(reference);
        }
        return typed;
    }

    // The service's object for the interface the reference was obtained
    // for; null when the service is gone or its factory failed.
    std::shared_ptr<void> GetService(const ServiceReferenceBase& reference);
    InterfaceMapConstPtr GetService(const ServiceReferenceU& reference);

    template <class S>
    std::shared_ptr<S> GetService(const ServiceReference<S>& reference)
    {
        return std::static_pointer_cast<S>(GetService(static_cast<const ServiceReferenceBase&>(reference)));
    }

    ListenerToken AddBundleListener(const BundleListener& listener);
    // Calls `listener` for each registration, unregistration and change of a
    // service whose properties match `filter` (every service when it is
    // empty). Throws std::invalid_argument for a filter that is not one.
    ListenerToken AddServiceListener(const ServiceListener& listener, const std::string& filter = std::string());
    // Removes a bundle or service listener.
    void RemoveListener(ListenerToken token);

    explicit BundleContext(std::shared_ptr<BundleContextPrivate> d) : d_(std::move(d)) { }
    const std::shared_ptr<BundleContextPrivate>& impl() const { return d_; }

private:
    std::shared_ptr<BundleContextPrivate> d_;
};

} // namespace cppmicroservices
