/*
 * Carries out a bundle's requests to the framework. Each public method first calls resolve, which
 * turns the context's weak links into owning pointers and throws unless the bundle is starting,
 * active or stopping. The request then goes to the core itself, its service registry or its
 * listeners, with the bundle or its id passed along where the result belongs to that bundle. The
 * context keeps neither the framework nor the bundle alive between calls.
 */
#include "CoreBundleContext.hpp"

#include <stdexcept>
#include <utility>

namespace cppmicroservices {
namespace {

// The framework and bundle behind a context that is still usable.
std::pair<std::shared_ptr<CoreBundleContext>, std::shared_ptr<BundlePrivate>>
resolve(const std::shared_ptr<BundleContextPrivate>& d)
{
    if (!d) {
        throw std::runtime_error("the bundle context is empty");
    }
    // The links are weak, so either may be gone. The returned pair owns both, which keeps them
    // alive until the calling method is done.
    auto core = d->core.lock();
    auto bundle = d->bundle.lock();
    if (core && bundle) {
        const Bundle::State state = core->stateOf(*bundle);
        // Starting and stopping count as usable because an activator's Start and Stop run in those
        // states and are handed this context.
        if (state == Bundle::STATE_STARTING || state == Bundle::STATE_ACTIVE || state == Bundle::STATE_STOPPING) {
            return {core, bundle};
        }
    }
    throw std::runtime_error("the bundle context is no longer valid: its bundle is not active");
}

} // namespace

Bundle BundleContext::GetBundle() const
{
    auto [core, bundle] = resolve(d_);
    return core->handle(bundle);
}

Bundle BundleContext::GetBundle(long id) const
{
    auto [core, bundle] = resolve(d_);
    // An unknown id is no error: bundleById returns null and handle makes an empty Bundle of it.
    return core->handle(core->bundleById(id));
}

std::vector<Bundle> BundleContext::GetBundles() const
{
    auto [core, bundle] = resolve(d_);
    std::vector<Bundle> all;
    for (const auto& each : core->bundles()) {
        all.push_back(core->handle(each));
    }
    return all;
}

std::vector<Bundle> BundleContext::InstallBundles(const std::string& location)
{
    auto [core, bundle] = resolve(d_);
    std::vector<Bundle> installed;
    // One file may hold several bundles, hence the list. A file that is installed already yields
    // its existing bundles.
    for (const auto& each : core->install(location)) {
        installed.push_back(core->handle(each));
    }
    return installed;
}

ServiceRegistrationU BundleContext::RegisterService(const InterfaceMapConstPtr& service,
                                                    const ServiceProperties& properties)
{
    auto [core, bundle] = resolve(d_);
    return core->services().registerService(bundle, service, properties);
}

ServiceReferenceU BundleContext::GetServiceReference(const std::string& interfaceId) const
{
    auto [core, bundle] = resolve(d_);
    std::vector<ServiceReferenceU> refs = core->services().references(interfaceId);
    // Takes the first in the registry's order, or an empty reference when nothing matches.
    return refs.empty() ? ServiceReferenceU() : refs.front();
}

std::vector<ServiceReferenceU> BundleContext::GetServiceReferences(const std::string& interfaceId,
                                                                   const std::string& filter) const
{
    auto [core, bundle] = resolve(d_);
    // An empty string means no filter was given, so it is not handed to LDAPFilter as an
    // expression.
    return core->services().references(interfaceId, filter.empty() ? LDAPFilter() : LDAPFilter(filter));
}

std::shared_ptr<void> BundleContext::GetService(const ServiceReferenceBase& reference)
{
    auto [core, bundle] = resolve(d_);
    return core->services().getService(bundle, reference);
}

InterfaceMapConstPtr BundleContext::GetService(const ServiceReferenceU& reference)
{
    auto [core, bundle] = resolve(d_);
    // Tested before impl() is used, so an empty reference is reported as the caller's mistake.
    if (!reference) {
        throw std::invalid_argument("GetService: the service reference is empty");
    }
    return core->services().getServiceMap(bundle, reference.impl());
}

ListenerToken BundleContext::AddBundleListener(const BundleListener& listener)
{
    auto [core, bundle] = resolve(d_);
    // The listener is recorded under the bundle's id, by which CoreBundleContext::stop removes
    // what the bundle leaves behind.
    return core->listeners().addBundleListener(bundle->id, listener);
}

ListenerToken BundleContext::AddServiceListener(const ServiceListener& listener, const std::string& filter)
{
    auto [core, bundle] = resolve(d_);
    return core->listeners().addServiceListener(bundle->id, listener,
                                                filter.empty() ? LDAPFilter() : LDAPFilter(filter));
}

void BundleContext::RemoveListener(ListenerToken token)
{
    auto [core, bundle] = resolve(d_);
    core->listeners().remove(token);
}

} // namespace cppmicroservices
