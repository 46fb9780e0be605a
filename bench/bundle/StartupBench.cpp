// The host's start-up through the service framework, as `qd-dashboard list`
// does it: a framework started, the declarative-services runtime and the
// bundle installed and started, the factory obtained, the framework stopped.
// Built on whichever framework the build uses, so that the two can be set
// side by side. The libraries stay loaded after the first round, so the
// rounds measure the framework's own work: reading the bundle files and
// their manifests, and the registry.

#include "host/metric/IAlgorithmFactory.hpp"

#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
#include <cppmicroservices/ServiceReference.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

namespace {

void startFrameworkAndGetTheFactory(benchmark::State& state)
{
    for (auto _ : state) {
        cppmicroservices::Framework framework = cppmicroservices::FrameworkFactory().NewFramework();
        framework.Start();
        cppmicroservices::BundleContext context = framework.GetBundleContext();
        for (const char* path : {QD_DS_RUNTIME_PATH, QD_BUNDLE_PATH}) {
            for (cppmicroservices::Bundle& bundle : context.InstallBundles(path)) {
                bundle.Start();
            }
        }
        {
            const auto factory = context.GetService(context.GetServiceReference<metric::IAlgorithmFactory>());
            if (!factory) {
                state.SkipWithError("no factory");
                break;
            }
            benchmark::DoNotOptimize(factory->getAlgorithmIDs().size());
        }
        framework.Stop();
        framework.WaitForStop(std::chrono::milliseconds::zero());
    }
}
BENCHMARK(startFrameworkAndGetTheFactory)->Unit(benchmark::kMicrosecond);

} // namespace
