// Starts a framework, installs the declarative-services runtime and the
// algorithm bundle, obtains the factory and creates every algorithm it
// serves. Exits non-zero, saying why, when anything is missing.

#include "host/metric/Algorithm.hpp"
#include "host/metric/IAlgorithmFactory.hpp"

#include <cppmicroservices/Any.h>
#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/BundleVersion.h>
#include <cppmicroservices/Constants.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
#include <cppmicroservices/ServiceReference.h>
#include <cppmicroservices/ServiceTracker.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Drives the package from start to end: main() starts the framework, then the runtime bundles,
// then the algorithm bundle, and looks the factory service up by filter and by interface. It
// collects the identifiers that the service publishes and hands them to checkFactory(), which
// compares them with those the factory serves and creates each algorithm. require() turns a false
// condition into an exception, so the first failure skips the remaining steps and ends in main()'s
// handler.
void require(bool condition, const std::string& what)
{
    if (!condition) {
        throw std::runtime_error(what);
    }
}

// Holds the factory and the algorithms in local pointers: each algorithm dies at the end of its
// loop pass and the factory pointer on return. Keep them from outliving this call, because main()
// stops the framework right after it.
void checkFactory(cppmicroservices::BundleContext context,
                  const cppmicroservices::ServiceReference<metric::IAlgorithmFactory>& reference,
                  const std::set<std::u16string>& publishedIDs)
{
    cppmicroservices::ServiceTracker<metric::IAlgorithmFactory> tracker(context);
    tracker.Open();
    const std::shared_ptr<metric::IAlgorithmFactory> factory = context.GetService(reference);
    require(factory != nullptr, "the factory service could not be obtained");
    // Compares addresses: the tracker and the direct lookup must lead to the same object, not
    // merely to equal ones.
    require(tracker.GetService() == factory, "the tracker tracks another factory");
    require(factory->getAlgorithmIDs() == publishedIDs,
            "the factory serves other identifiers than its service publishes");
    std::size_t created = 0;
    for (const std::u16string& id : factory->getAlgorithmIDs()) {
        const std::unique_ptr<metric::Algorithm> algorithm = factory->createAlgorithm(id);
        // The identifier is narrowed unit by unit for the message, which is exact for ASCII
        // identifiers.
        require(algorithm != nullptr && algorithm->isBuiltIn(),
                "no built-in algorithm for " + std::string(id.begin(), id.end()));
        ++created;
    }
    std::cout << created << " algorithms created\n";
    // The comparison with the published identifiers would still pass if both sides lacked the same
    // one; the fixed number catches that.
    require(created == 15, "the factory serves " + std::to_string(created) + " identifiers, not 15");
    tracker.Close();
}

} // namespace

int main()
{
    try {
        cppmicroservices::Framework framework = cppmicroservices::FrameworkFactory().NewFramework();
        framework.Start();
        cppmicroservices::BundleContext context = framework.GetBundleContext();
        // Installing does not activate a bundle. The runtime is started before the algorithm
        // bundle because it is what registers the services that bundles declare.
        for (cppmicroservices::Bundle& bundle : context.InstallBundles(QD_DS_RUNTIME)) {
            bundle.Start();
        }
        const std::vector<cppmicroservices::Bundle> bundles = context.InstallBundles(QD_BUNDLE);
        require(bundles.size() == 1, "the bundle file holds " + std::to_string(bundles.size()) + " bundles");
        cppmicroservices::Bundle bundle = bundles.front();
        bundle.Start();
        std::cout << bundle.GetSymbolicName() << " " << bundle.GetVersion().ToString() << "\n";

        const auto references
            = context.GetServiceReferences<metric::IAlgorithmFactory>("(MetricAlgorithmFactoryService.ID=QDFactory)");
        require(references.size() == 1, "no service matches (MetricAlgorithmFactoryService.ID=QDFactory)");
        // Looks up by interface alone, as a client that does not know the ID would; the filtered
        // lookup above has already shown that a single service carries it.
        const cppmicroservices::ServiceReference<metric::IAlgorithmFactory> reference
            = context.GetServiceReference<metric::IAlgorithmFactory>();
        require(static_cast<bool>(reference), "no metric::IAlgorithmFactory service");
        for (const std::string& key : reference.GetPropertyKeys()) {
            std::cout << key << " = " << reference.GetProperty(key).ToString() << "\n";
        }
        require(reference.GetProperty(cppmicroservices::Constants::SERVICE_SCOPE).ToString() == "singleton",
                "the service's scope is not singleton");

        // The property is a list of Any values that each hold a std::string, hence a cast here and
        // another in the loop. A cast to the wrong type throws and reaches the handler below.
        const auto published = cppmicroservices::any_cast<std::vector<cppmicroservices::Any>>(
            reference.GetProperty("MetricAlgorithmFactoryService.AlgorithmID"));
        std::set<std::u16string> publishedIDs;
        for (const cppmicroservices::Any& id : published) {
            const auto text = cppmicroservices::any_cast<std::string>(id);
            publishedIDs.insert(std::u16string(text.begin(), text.end()));
        }

        // The factory's code lives in the bundle: it is released before the
        // framework stops.
        checkFactory(context, reference, publishedIDs);

        framework.Stop();
        // Stop() may return before the shutdown is complete. A timeout of zero means waiting
        // without a limit, not returning at once.
        framework.WaitForStop(std::chrono::milliseconds::zero());
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "consumer: " << error.what() << "\n";
        return 1;
    }
}
