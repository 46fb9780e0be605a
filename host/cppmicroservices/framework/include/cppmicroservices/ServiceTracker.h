/*
 * Keeps a live, ordered map from service references to the objects a customizer supplies for them.
 * Open registers a listener and then feeds the services already present through track, the same
 * path onEvent uses for later arrivals; departures go through untrack, and Close empties the map
 * in one step. The state shared between threads sits behind one mutex, which is released before
 * the customizer or the framework is called. Waiting callers sleep on a condition variable that is
 * notified after a service is tracked or removed and after closing.
 */
#pragma once

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceTrackerCustomizer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cppmicroservices {

// Follows the services of interface `S` (or those a filter selects) from
// Open to Close: each matching service is offered to the customizer (the
// tracker itself when there is none, which tracks the service object), and
// the tracker keeps what it answered. Customizer calls are made on the
// thread that registers or unregisters the service, outside the tracker's
// lock.
template <class S, class T = S>
class ServiceTracker : protected ServiceTrackerCustomizer<S, T> {
public:
    using TrackedParamType = typename ServiceTrackerCustomizer<S, T>::TrackedParamType;
    using TrackingMap = std::unordered_map<ServiceReference<S>, std::shared_ptr<TrackedParamType>>;

    // Tracks the services registered under `S`.
    explicit ServiceTracker(const BundleContext& context, ServiceTrackerCustomizer<S, T>* customizer = nullptr)
        : ServiceTracker(context, us_service_interface_iid<S>(), customizer)
    {
    }

    // Tracks the services registered under the interface `clazz`.
    ServiceTracker(const BundleContext& context, const std::string& clazz,
                   ServiceTrackerCustomizer<S, T>* customizer = nullptr)
        : context_(context), interfaceId_(clazz), customizer_(customizer)
    {
        // An empty interfaceId_ is what a filter-only tracker of void has, meaning that no
        // interface was named, so it is not accepted here as a name.
        if (clazz.empty()) {
            throw std::invalid_argument("ServiceTracker: the interface name is empty");
        }
    }

    // Tracks the one service of `reference`.
    ServiceTracker(const BundleContext& context, const ServiceReference<S>& reference,
                   ServiceTrackerCustomizer<S, T>* customizer = nullptr)
        : context_(context),
          filter_("(" + Constants::SERVICE_ID + "=" + reference.GetProperty(Constants::SERVICE_ID).ToString() + ")"),
          interfaceId_(reference.GetInterfaceId()),
          customizer_(customizer)
    {
    }

    // Tracks the services whose properties match `filter`.
    ServiceTracker(const BundleContext& context, const LDAPFilter& filter,
                   ServiceTrackerCustomizer<S, T>* customizer = nullptr)
        : context_(context), filter_(filter), customizer_(customizer)
    {
        // With S void there is no interface to name: interfaceId_ stays empty and the filter alone
        // selects.
        if constexpr (!std::is_void_v<S>) {
            interfaceId_ = us_service_interface_iid<S>();
        }
    }

    // Inside a destructor the virtual call runs this class's Close, not an override in a derived
    // class, whose part is already destroyed. A separate customizer must still be alive here,
    // because Close hands it the services that are left.
    ~ServiceTracker() override
    {
        try {
            Close();
        } catch (...) {
            // The framework is gone; nothing is tracked any more.
        }
    }

    // The listener added in Open captures this object's address, so a copy would not receive the
    // events.
    ServiceTracker(const ServiceTracker&) = delete;
    ServiceTracker& operator=(const ServiceTracker&) = delete;

    // Starts tracking: the services there now, then those that come.
    virtual void Open()
    {
        {
            // open_ is set before the listener exists because track drops whatever arrives while
            // it is false. A second Open without a Close in between returns here and adds no
            // second listener.
            std::lock_guard<std::mutex> lock(mutex_);
            if (open_) {
                return;
            }
            open_ = true;
            trackingCount_ = 0;
        }
        // The listener comes before the lookup so that a service registered between the two steps
        // is not missed. One that is reported by both is skipped by track once it is in the map.
        // mutex_ is already released, since track takes it itself and std::mutex is not recursive.
        token_ = context_.AddServiceListener([this](const ServiceEvent& event) { onEvent(event); }, listenerFilter());
        for (const ServiceReferenceU& reference : context_.GetServiceReferences(interfaceId_, filter_.ToString())) {
            track(reference);
        }
    }

    // Stops tracking; each tracked service is handed to RemovedService.
    virtual void Close()
    {
        // The entries move into a local map, so RemovedService can run without the lock and may
        // call back into the tracker, which by then looks empty.
        std::map<ServiceReference<S>, std::shared_ptr<TrackedParamType>> left;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!open_) {
                return;
            }
            open_ = false;
            left.swap(tracked_);
            trackingCount_ = -1;
        }
        // An event that still arrives around this point does no harm to the map: track sees open_
        // false and untrack finds no entry.
        context_.RemoveListener(std::move(token_));
        // Runs in ascending order, so the lowest ranked service is handed back first and the best
        // one last.
        for (const auto& [reference, service] : left) {
            customizer().RemovedService(reference, service);
        }
        // Wakes the callers of WaitForService, whose condition also holds when open_ is false;
        // with an empty map they return null.
        changed_.notify_all();
    }

    // Waits until a service is tracked or the tracker is closed.
    std::shared_ptr<TrackedParamType> WaitForService()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested before sleeping, so a service tracked earlier is returned at
        // once, and a tracker that is not open gives null instead of blocking.
        changed_.wait(lock, [this] { return !open_ || !tracked_.empty(); });
        return bestLocked();
    }

    template <class Rep, class Period>
    std::shared_ptr<TrackedParamType> WaitForService(const std::chrono::duration<Rep, Period>& relTime)
    {
        if (relTime < relTime.zero()) {
            throw std::invalid_argument("ServiceTracker::WaitForService: the time is negative");
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // A timeout is not an error: the result is then null, as it is for a closed tracker. A
        // zero relTime only checks the present state.
        changed_.wait_for(lock, relTime, [this] { return !open_ || !tracked_.empty(); });
        return bestLocked();
    }

    // Walks the map backwards, so the best service comes first. The result is a snapshot that
    // later events do not change.
    virtual std::vector<ServiceReference<S>> GetServiceReferences() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<ServiceReference<S>> references;
        for (auto it = tracked_.rbegin(); it != tracked_.rend(); ++it) {
            references.push_back(it->first);
        }
        return references;
    }

    // The best tracked service (highest ranking, then first registered);
    // false when none is tracked.
    virtual ServiceReference<S> GetServiceReference() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return tracked_.empty() ? ServiceReference<S>() : tracked_.rbegin()->first;
    }

    // Looks only in the tracked map and does not ask the framework, so a registered service that
    // the customizer declined gives null. The match uses the ordering of references, as the map
    // does.
    virtual std::shared_ptr<TrackedParamType> GetService(const ServiceReference<S>& reference) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = tracked_.find(reference);
        return it == tracked_.end() ? nullptr : it->second;
    }

    // Has the same best-first order as GetServiceReferences, but each call locks separately, so
    // the two lists can differ if a service comes or goes in between.
    virtual std::vector<std::shared_ptr<TrackedParamType>> GetServices() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::shared_ptr<TrackedParamType>> services;
        for (auto it = tracked_.rbegin(); it != tracked_.rend(); ++it) {
            services.push_back(it->second);
        }
        return services;
    }

    virtual std::shared_ptr<TrackedParamType> GetService() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bestLocked();
    }

    // Stops tracking the service of `reference`.
    virtual void Remove(const ServiceReference<S>& reference) { untrack(reference); }

    virtual int Size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(tracked_.size());
    }

    // How often the tracked set changed since Open; -1 while closed.
    virtual int GetTrackingCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return trackingCount_;
    }

    // Adds to what the caller's map already holds: it is not cleared, and an entry already there
    // for a reference keeps its old value.
    virtual void GetTracked(TrackingMap& tracked) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tracked.insert(tracked_.begin(), tracked_.end());
    }

    virtual bool IsEmpty() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return tracked_.empty();
    }

protected:
    // Without a customizer the tracker tracks the service object itself,
    // which it can only do when it tracks the service type.
    std::shared_ptr<TrackedParamType> AddingService(const ServiceReference<S>& reference) override
    {
        // The choice is made at compile time but the failure comes at run time: a tracker with
        // another T and no customizer can be constructed, and throws when the first service is
        // offered to it.
        if constexpr (std::is_same_v<S, T> && !std::is_void_v<S>) {
            return context_.GetService(reference);
        } else {
            (void)reference;
            throw std::logic_error("ServiceTracker<S, T> with T other than S needs a customizer");
        }
    }

    // The tracked object is the service itself, so a change of its properties needs no new object.
    void ModifiedService(const ServiceReference<S>& /*reference*/,
                         const std::shared_ptr<TrackedParamType>& /*service*/) override
    {
    }

    void RemovedService(const ServiceReference<S>& /*reference*/,
                        const std::shared_ptr<TrackedParamType>& /*service*/) override
    {
    }

private:
    // The pointer is tested on each call, so a derived tracker that passes no customizer gets its
    // own overrides called through *this.
    ServiceTrackerCustomizer<S, T>& customizer() { return customizer_ != nullptr ? *customizer_ : *this; }

    // Gives the filter text when there is a filter or no interface name; otherwise it builds a
    // filter on the interface name alone.
    std::string listenerFilter() const
    {
        if (filter_ || interfaceId_.empty()) {
            return filter_.ToString();
        }
        std::string escaped;
        for (const char c : interfaceId_) {
            // These characters have a meaning in filter syntax; unescaped, a * in a type name
            // would act as a wildcard. For example, ns::Box<int*> becomes
            // (objectclass=ns::Box<int\*>).
            if (c == '(' || c == ')' || c == '*' || c == '\\') {
                escaped += '\\';
            }
            escaped += c;
        }
        return "(" + Constants::OBJECTCLASS + "=" + escaped + ")";
    }

    // The caller must hold mutex_; locking it again here would deadlock.
    std::shared_ptr<TrackedParamType> bestLocked() const
    {
        return tracked_.empty() ? nullptr : tracked_.rbegin()->second;
    }

    void onEvent(const ServiceEvent& event)
    {
        const ServiceReferenceU reference = event.GetServiceReference();
        switch (event.GetType()) {
        case ServiceEvent::SERVICE_REGISTERED:
            track(reference);
            break;
        // A modified service that is not tracked is offered as a new one, because its changed
        // properties may only now match the filter. A service the customizer declined earlier is
        // therefore offered again.
        case ServiceEvent::SERVICE_MODIFIED: {
            const ServiceReference<S> typed = typedReference(reference);
            std::shared_ptr<TrackedParamType> service = GetService(typed);
            if (service) {
                customizer().ModifiedService(typed, service);
            } else {
                track(reference);
            }
            break;
        }
        // Both kinds end the tracking: the service is leaving, or its changed properties no longer
        // match the filter.
        case ServiceEvent::SERVICE_UNREGISTERING:
        case ServiceEvent::SERVICE_MODIFIED_ENDMATCH:
            untrack(typedReference(reference));
            break;
        }
    }

    // The conversion to ServiceReference<S> yields a false reference when the service is not
    // convertible to S, and track drops such a reference.
    ServiceReference<S> typedReference(const ServiceReferenceU& reference) const
    {
        if constexpr (std::is_void_v<S>) {
            return reference;
        } else {
            return ServiceReference<S>(ServiceReferenceBase(reference.impl(), interfaceId_));
        }
    }

    // Works in two locked steps with the customizer call between them, so the state has to be
    // checked again after the call.
    void track(const ServiceReferenceU& untyped)
    {
        const ServiceReference<S> reference = typedReference(untyped);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!open_ || !reference || tracked_.count(reference) != 0) {
                return;
            }
        }
        std::shared_ptr<TrackedParamType> service = customizer().AddingService(reference);
        // A null answer declines the service: nothing is stored and the tracking count stays as it
        // was.
        if (!service) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Close may have run during AddingService. If the tracker is still open, the map takes
            // its copy and the local pointer is cleared; a pointer left non-null below therefore
            // means the object was not stored and goes to RemovedService, so that the customizer
            // can release it.
            if (open_) {
                tracked_.emplace(reference, service);
                ++trackingCount_;
                service.reset();
            }
        }
        if (service) {
            customizer().RemovedService(reference, service);
        }
        changed_.notify_all();
    }

    // Lookup and erase happen under one lock, so when two threads remove the same service, one of
    // them calls RemovedService and the other returns early.
    void untrack(const ServiceReference<S>& reference)
    {
        std::shared_ptr<TrackedParamType> service;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = tracked_.find(reference);
            if (it == tracked_.end()) {
                return;
            }
            service = it->second;
            tracked_.erase(it);
            ++trackingCount_;
        }
        customizer().RemovedService(reference, service);
        changed_.notify_all();
    }

    BundleContext context_;
    LDAPFilter filter_;
    std::string interfaceId_;
    // Not owned; null means that the tracker is its own customizer.
    ServiceTrackerCustomizer<S, T>* customizer_;
    // Filled by Open and moved out by Close, which leaves it false until the next Open.
    ListenerToken token_;

    // Guards open_, trackingCount_ and tracked_. It is mutable so that the const getters can lock
    // it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    // Additions and removals both raise it: two services tracked and one of them removed give 3,
    // while Size gives 1.
    int trackingCount_ = -1;
    // Ordered as references compare: the best service last.
    std::map<ServiceReference<S>, std::shared_ptr<TrackedParamType>> tracked_;
};

} // namespace cppmicroservices
