#pragma once

#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/ListenerToken.h"
#include "cppmicroservices/ServiceEvent.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace cppmicroservices {

struct ServiceRegistrationBasePrivate;

// The framework's bundle and service listeners. A listener's id carries the
// adding bundle's id in its upper half, so that a stopping bundle's listeners
// can be removed.
class Listeners {
public:
    // A listener's exception that is not passed on goes to `log`.
    explicit Listeners(std::function<void(const std::string&)> log);

    ListenerToken addBundleListener(long owner, const BundleListener& listener);
    ListenerToken addServiceListener(long owner, const ServiceListener& listener, const LDAPFilter& filter);
    void remove(const ListenerToken& token);
    void removeOwnedBy(long owner);

    // Delivers `event` about the bundle at `location` to every bundle
    // listener. A listener's exception passes to the caller when `rethrow`.
    void fire(const BundleEvent& event, const std::string& location, bool rethrow);
    // Delivers `type` for `registration` to the service listeners whose
    // filter matches it.
    void fire(ServiceEvent::Type type, const std::shared_ptr<ServiceRegistrationBasePrivate>& registration);

private:
    std::uint64_t nextId(long owner);

    std::function<void(const std::string&)> log_;
    std::mutex mutex_;
    std::map<std::uint64_t, BundleListener> bundleListeners_;
    std::map<std::uint64_t, std::pair<ServiceListener, LDAPFilter>> serviceListeners_;
    std::uint64_t nextSerial_ = 1;
};

} // namespace cppmicroservices
