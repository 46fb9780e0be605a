/*
 * Ties the life of components to that of their bundles. Start covers bundles that are already
 * active and listens for later ones; both ways lead to startComponents, which files the enabled
 * managers under the bundle's id. A stopping bundle, or the end of the runtime, leads to
 * stopComponents, which takes them out and disposes them. The mutex guards the map and the id
 * counter, and is not held while managers are enabled or disposed.
 */
#include "SCRActivator.hpp"

#include <cppmicroservices/GlobalConfig.h>

#include <atomic>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace cppmicroservices::scrimpl {

void SCRActivator::Start(BundleContext context)
{
    context_ = context;
    // Listening begins before the loop, so a bundle that starts while the loop runs is not missed.
    listener_ = context.AddBundleListener([this](const BundleEvent& event) { onBundleEvent(event); });
    // Bundles started before the runtime get their components now.
    for (const Bundle& bundle : context.GetBundles()) {
        if (bundle.GetState() != Bundle::STATE_ACTIVE || bundle == context.GetBundle()) {
            continue;
        }
        // A failure here is printed and the loop goes on, whereas one raised from onBundleEvent
        // passes to whoever sent the event.
        try {
            startComponents(bundle);
        } catch (const std::exception& error) {
            std::cerr << "declarative_services: " << error.what() << '\n';
        }
    }
}

void SCRActivator::Stop(BundleContext context)
{
    context.RemoveListener(std::move(listener_));
    std::vector<long> ids;
    {
        // The ids are copied first because stopComponents takes the same non-recursive mutex and
        // erases from the map. Walking them backwards stops the highest id first: 1, 4, 7 go as 7,
        // 4, 1.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : managers_) {
            ids.push_back(entry.first);
        }
    }
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        stopComponents(*it);
    }
    context_ = BundleContext();
}

void SCRActivator::onBundleEvent(const BundleEvent& event)
{
    const Bundle bundle = event.GetBundle();
    if (event.GetType() == BundleEvent::BUNDLE_STARTING) {
        startComponents(bundle);
    } else if (event.GetType() == BundleEvent::BUNDLE_STOPPING) {
        stopComponents(bundle.GetBundleId());
    }
}

void SCRActivator::startComponents(const Bundle& bundle)
{
    const auto scr = bundle.GetHeaders().find("scr");
    if (scr == bundle.GetHeaders().end()) {
        return;
    }
    std::vector<std::shared_ptr<ComponentManager>> managers;
    try {
        // The whole record is parsed before the first manager is made, so an error in the last
        // component leaves nothing to undo.
        for (ComponentMetadata& component : parseComponents(scr->second)) {
            long id = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                id = nextComponentId_++;
            }
            managers.push_back(std::make_shared<ComponentManager>(std::move(component), bundle.GetBundleContext(),
                                                                  bundle.GetLocation(), id));
        }
        for (const auto& manager : managers) {
            manager->enable();
        }
    } catch (const std::exception& error) {
        // This reaches all managers made so far, including the one whose enable threw and those
        // after it that were never enabled.
        for (const auto& manager : managers) {
            manager->dispose();
        }
        throw std::runtime_error(std::string("declarative services: ") + error.what());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    managers_[bundle.GetBundleId()] = std::move(managers);
}

void SCRActivator::stopComponents(long bundleId)
{
    std::vector<std::shared_ptr<ComponentManager>> managers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = managers_.find(bundleId);
        if (it == managers_.end()) {
            return;
        }
        // Taking the managers out under the lock means a second call for the same bundle finds
        // nothing and returns. They are then disposed in the reverse of the order they were
        // enabled.
        managers = std::move(it->second);
        managers_.erase(it);
    }
    for (auto it = managers.rbegin(); it != managers.rend(); ++it) {
        (*it)->dispose();
    }
}

} // namespace cppmicroservices::scrimpl

namespace {

std::atomic<cppmicroservices::BundleContextPrivate*> bundleContext {nullptr};

} // namespace

extern "C" US_ABI_EXPORT cppmicroservices::BundleActivator* _us_create_activator_declarative_services()
{
    // When memory runs out this gives null instead of throwing out of a C function.
    return new (std::nothrow) cppmicroservices::scrimpl::SCRActivator();
}

extern "C" US_ABI_EXPORT void _us_destroy_activator_declarative_services(cppmicroservices::BundleActivator* activator)
{
    delete activator;
}

extern "C" US_ABI_EXPORT void
_us_set_bundle_context_instance_declarative_services(cppmicroservices::BundleContextPrivate* context)
{
    bundleContext.exchange(context);
}
