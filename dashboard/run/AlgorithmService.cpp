/*
 * Starts a service framework, installs the declarative-services runtime and the algorithm bundle
 * in it, and takes the algorithm factory from its registry. The constructor does all this in a
 * fixed order, as each step rests on the one before, and reports the failures it checks for as a
 * DashboardError of category Service. Teardown goes the other way: the factory first, then the
 * bundles from last to first, then the framework.
 */
#include "dashboard/run/AlgorithmService.hpp"

#include "dashboard/run/ProgramFiles.hpp"
#include "loader/BundleFile.hpp"

#include <cppmicroservices/Any.h>
#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
#include <cppmicroservices/ServiceReference.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace qddash {
namespace {

// The framework this host runs on: a bundle built for the other one would
// crash it.
constexpr qd::loader::Framework hostFramework
    = QD_REAL_FRAMEWORK ? qd::loader::Framework::CppMicroServices : qd::loader::Framework::Own;

} // namespace

std::string AlgorithmService::defaultBundlePath()
{
    return ProgramFiles::bundle();
}

// Owns the framework and the bundles started in it. The constructor of AlgorithmService makes it
// before anything else, so when a later step there throws, this destructor still runs and stops
// what had been started.
struct AlgorithmService::Framework {
    cppmicroservices::Framework framework = cppmicroservices::FrameworkFactory().NewFramework();
    std::vector<cppmicroservices::Bundle> bundles;

    ~Framework()
    {
        try {
            // Last started, first stopped: the algorithm bundle goes before the runtime that
            // serves it.
            for (auto it = bundles.rbegin(); it != bundles.rend(); ++it) {
                it->Stop();
            }
            framework.Stop();
            // Stop() only asks the framework to stop. A timeout of zero means to wait without
            // limit, so the framework is not destroyed while it is still stopping.
            framework.WaitForStop(std::chrono::milliseconds::zero());
        } catch (...) {
            // Stopping at exit: nothing is left to report it to.
        }
    }

    // The file is checked before the framework loads it (no framework checks
    // for a damaged library or one built for another framework), and the
    // framework is given the checked file's absolute path, so that it cannot
    // load another file of the same name from the library path.
    void install(const std::string& path, const char* what)
    {
        // A missing or unreachable file is told apart here, with the system's reason, from one
        // that is there but does not load.
        struct stat info { };
        if (::stat(path.c_str(), &info) != 0) {
            throw DashboardError(ErrorCategory::Service,
                                 std::string(what) + " was not found at " + path + " (" + std::strerror(errno) + ")");
        }
        qd::loader::BundleFile file;
        try {
            file = qd::loader::BundleFile::check(path, hostFramework);
        } catch (const std::exception& e) {
            throw DashboardError(ErrorCategory::Service,
                                 std::string(what) + " at " + path + " could not be loaded: " + e.what());
        }
        std::vector<cppmicroservices::Bundle> installed;
        try {
            installed = framework.GetBundleContext().InstallBundles(file.path());
            // One library may hold several bundles. Each is recorded only once its Start() has
            // returned, so the destructor stops none that failed to start.
            for (cppmicroservices::Bundle& b : installed) {
                b.Start();
                bundles.push_back(b);
            }
        } catch (const std::exception& e) {
            throw DashboardError(ErrorCategory::Service,
                                 std::string(what) + " at " + path + " could not be loaded: " + e.what());
        }
        // An empty list raises nothing by itself; without this check the lack would show only
        // later, as a missing service.
        if (installed.empty()) {
            throw DashboardError(ErrorCategory::Service, std::string(what) + " at " + path + " holds no bundle");
        }
    }
};

AlgorithmService::AlgorithmService(const std::string& bundlePath) : framework_(std::make_unique<Framework>())
{
    try {
        framework_->framework.Start();
    } catch (const std::exception& e) {
        throw DashboardError(ErrorCategory::Service, std::string("the service framework did not start: ") + e.what());
    }
    // The runtime comes first because it is what turns the components a bundle declares into
    // registered services; the lookup below needs the factory registered by then.
    framework_->install(ProgramFiles::declarativeServices(), "the declarative-services runtime");
    framework_->install(bundlePath, "the algorithm bundle");

    cppmicroservices::BundleContext context = framework_->framework.GetBundleContext();
    const auto reference = context.GetServiceReference<metric::IAlgorithmFactory>();
    if (!reference) {
        throw DashboardError(ErrorCategory::Service,
                             "the bundle at " + bundlePath + " registered no metric::IAlgorithmFactory service");
    }
    // The reference only names the service. Getting the object can still give null, where the
    // service went away after the lookup.
    factory_ = context.GetService(reference);
    if (!factory_) {
        throw DashboardError(ErrorCategory::Service,
                             "the metric::IAlgorithmFactory service of " + bundlePath + " could not be obtained");
    }
    std::vector<std::string> repeated;
    try {
        // The property has to be a list of Any that each hold a string. Any other shape, or no
        // property at all, makes a cast throw and ends in the error below.
        const cppmicroservices::Any ids = reference.GetProperty("MetricAlgorithmFactoryService.AlgorithmID");
        for (const cppmicroservices::Any& any : cppmicroservices::any_cast<std::vector<cppmicroservices::Any>>(ids)) {
            std::string id = cppmicroservices::any_cast<std::string>(any);
            // The first mention of an identifier is published, and a further one is noted once
            // however often it recurs: "a", "b", "a", "a" publishes "a" and "b" and gives one
            // warning, for "a".
            if (std::find(publishedIDs_.begin(), publishedIDs_.end(), id) == publishedIDs_.end()) {
                publishedIDs_.push_back(std::move(id));
            } else if (std::find(repeated.begin(), repeated.end(), id) == repeated.end()) {
                repeated.push_back(std::move(id));
            }
        }
    } catch (const std::exception& e) {
        throw DashboardError(ErrorCategory::Service,
                             "the service of " + bundlePath
                                 + " has no readable \"MetricAlgorithmFactoryService.AlgorithmID\" property: "
                                 + e.what());
    }
    for (const std::string& id : repeated) {
        warnings_.push_back(
            fmt::format("the bundle at {} publishes \"{}\" more than once; its metric runs once", bundlePath, id));
    }
}

AlgorithmService::~AlgorithmService()
{
    // The factory's code lives in the bundle: it goes before the bundle stops.
    factory_.reset();
}

} // namespace qddash
