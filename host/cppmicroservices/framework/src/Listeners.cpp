/*
 * Keeps the bundle and service listeners in two maps under one mutex and delivers events to them.
 * Delivery copies the listeners under the lock and calls them after releasing it, so a listener
 * may add or remove listeners itself. It also means that a listener removed during a delivery may
 * still be called once from the copy.
 */
#include "Listeners.hpp"

#include "CoreBundleContext.hpp"

#include <iterator>
#include <stdexcept>
#include <vector>

namespace cppmicroservices {
namespace {

constexpr unsigned ownerShift = 32U;

} // namespace

Listeners::Listeners(std::function<void(const std::string&)> log) : log_(std::move(log))
{
}

// Callers must hold `mutex_`, which guards the serial. Owner 3 with serial 7 gives 3 * 2^32 + 7,
// and shifting that right by 32 yields 3 again. Both kinds of listener draw on the same serial, so
// a token fits one listener only.
std::uint64_t Listeners::nextId(long owner)
{
    return (static_cast<std::uint64_t>(owner) << ownerShift) | nextSerial_++;
}

ListenerToken Listeners::addBundleListener(long owner, const BundleListener& listener)
{
    if (!listener) {
        throw std::invalid_argument("AddBundleListener: the listener is empty");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t id = nextId(owner);
    bundleListeners_.emplace(id, listener);
    return ListenerToken(id);
}

ListenerToken Listeners::addServiceListener(long owner, const ServiceListener& listener, const LDAPFilter& filter)
{
    if (!listener) {
        throw std::invalid_argument("AddServiceListener: the listener is empty");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t id = nextId(owner);
    serviceListeners_.emplace(id, std::make_pair(listener, filter));
    return ListenerToken(id);
}

// The token does not say which kind of listener it stands for, so both maps are tried; an unknown
// id is ignored.
void Listeners::remove(const ListenerToken& token)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bundleListeners_.erase(token.Id());
    serviceListeners_.erase(token.Id());
}

void Listeners::removeOwnedBy(long owner)
{
    const auto owned = [owner](std::uint64_t id) { return id >> ownerShift == static_cast<std::uint64_t>(owner); };
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = bundleListeners_.begin(); it != bundleListeners_.end();) {
        // erase() returns the next valid iterator; advancing an erased one would be undefined.
        it = owned(it->first) ? bundleListeners_.erase(it) : std::next(it);
    }
    for (auto it = serviceListeners_.begin(); it != serviceListeners_.end();) {
        it = owned(it->first) ? serviceListeners_.erase(it) : std::next(it);
    }
}

void Listeners::fire(const BundleEvent& event, const std::string& location, bool rethrow)
{
    std::vector<BundleListener> listeners;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : bundleListeners_) {
            listeners.push_back(entry.second);
        }
    }
    for (const BundleListener& listener : listeners) {
        // With `rethrow`, the first exception ends the delivery and the remaining listeners do not
        // hear of the event.
        if (rethrow) {
            listener(event);
            continue;
        }
        try {
            listener(event);
        } catch (const std::exception& error) {
            log_(location + ": a bundle listener failed: " + error.what());
        }
    }
}

void Listeners::fire(ServiceEvent::Type type, const std::shared_ptr<ServiceRegistrationBasePrivate>& registration)
{
    std::vector<std::pair<ServiceListener, LDAPFilter>> listeners;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : serviceListeners_) {
            listeners.push_back(entry.second);
        }
    }
    // Needs a registration with at least one interface, which registerService() guarantees before
    // it fires.
    const ServiceReferenceBase reference(registration, registration->interfaces.front());
    const ServiceEvent event(type, reference);
    for (const auto& [listener, filter] : listeners) {
        // Match() locks the registration's mutex, so whoever fires the event must not be holding
        // it.
        if (!filter.Match(reference)) {
            continue;
        }
        try {
            listener(event);
        } catch (const std::exception& error) {
            log_("service " + std::to_string(registration->id) + ": a service listener failed: " + error.what());
        }
    }
}

} // namespace cppmicroservices
