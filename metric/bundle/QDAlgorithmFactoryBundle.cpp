// The bundle's entry points: the component instance of the algorithm factory
// for the declarative-services runtime, and the bundle-context slot.

#include "metric/bundle/BundleContextSlot.hpp"

#include "host/metric/IAlgorithmFactory.hpp"
#include "metric/QDAlgorithmFactory.hpp"

#include <cppmicroservices/GlobalConfig.h>
#include <cppmicroservices/servicecomponent/detail/ComponentInstanceImpl.hpp>

#include <atomic>
#include <new>
#include <tuple>

namespace scd = cppmicroservices::service::component::detail;

namespace {

std::atomic<cppmicroservices::BundleContextPrivate*> bundleContext {nullptr};

} // namespace

namespace metric::bundle {

cppmicroservices::BundleContextPrivate* currentBundleContext()
{
    return bundleContext.load();
}

} // namespace metric::bundle

// Default construction gives the instance an empty list of reference binders.
extern "C" US_ABI_EXPORT scd::ComponentInstance* NewInstance_metric_QDAlgorithmFactory()
{
    return new (std::nothrow)
        scd::ComponentInstanceImpl<metric::QDAlgorithmFactory, std::tuple<metric::IAlgorithmFactory>>();
}

extern "C" US_ABI_EXPORT void DeleteInstance_metric_QDAlgorithmFactory(scd::ComponentInstance* componentInstance)
{
    delete componentInstance;
}

extern "C" US_ABI_EXPORT void _us_set_bundle_context_instance_com_corvanta_dashboard_qd_algorithm_factory(
    cppmicroservices::BundleContextPrivate* context)
{
    bundleContext.exchange(context);
}
