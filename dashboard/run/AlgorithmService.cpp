#include "dashboard/run/AlgorithmService.hpp"

#include <cppmicroservices/Any.h>
#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
#include <cppmicroservices/ServiceReference.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace qddash {
namespace {

const char* const bundleFileName = "libcvdashboard_qd_algorithm_factory.so";

// The directory of the running program.
std::string programDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return ".";
    }
    const std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A path that does not name a regular file is reported before the framework
// is asked to load it.
void checkFile(const std::string& path, const char* what)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        throw ServiceError(std::string(what) + " was not found at " + path + " (" + std::strerror(errno) + ")");
    }
    if (!S_ISREG(info.st_mode)) {
        throw ServiceError(std::string(what) + " at " + path + " is not a file");
    }
}

std::string runtimePath()
{
#ifdef QD_DS_RUNTIME_PATH
    return QD_DS_RUNTIME_PATH;
#else
    return programDirectory() + "/../lib/libDeclarativeServices.so";
#endif
}

} // namespace

std::string AlgorithmService::defaultBundlePath()
{
    return programDirectory() + "/../lib/" + bundleFileName;
}

struct AlgorithmService::Framework {
    cppmicroservices::Framework framework = cppmicroservices::FrameworkFactory().NewFramework();
    std::vector<cppmicroservices::Bundle> bundles;

    ~Framework()
    {
        try {
            for (auto it = bundles.rbegin(); it != bundles.rend(); ++it) {
                it->Stop();
            }
            framework.Stop();
            framework.WaitForStop(std::chrono::milliseconds::zero());
        } catch (...) {
            // Stopping at exit: nothing is left to report it to.
        }
    }

    void install(const std::string& path, const char* what)
    {
        checkFile(path, what);
        std::vector<cppmicroservices::Bundle> installed;
        try {
            installed = framework.GetBundleContext().InstallBundles(path);
            for (cppmicroservices::Bundle& b : installed) {
                b.Start();
                bundles.push_back(b);
            }
        } catch (const std::exception& e) {
            throw ServiceError(std::string(what) + " at " + path + " could not be loaded: " + e.what());
        }
        if (installed.empty()) {
            throw ServiceError(std::string(what) + " at " + path + " holds no bundle");
        }
    }
};

AlgorithmService::AlgorithmService(const std::string& bundlePath) : framework_(std::make_unique<Framework>())
{
    try {
        framework_->framework.Start();
    } catch (const std::exception& e) {
        throw ServiceError(std::string("the service framework did not start: ") + e.what());
    }
    framework_->install(runtimePath(), "the declarative-services runtime");
    framework_->install(bundlePath, "the algorithm bundle");

    cppmicroservices::BundleContext context = framework_->framework.GetBundleContext();
    const auto reference = context.GetServiceReference<metric::IAlgorithmFactory>();
    if (!reference) {
        throw ServiceError("the bundle at " + bundlePath + " registered no metric::IAlgorithmFactory service");
    }
    factory_ = context.GetService(reference);
    if (!factory_) {
        throw ServiceError("the metric::IAlgorithmFactory service of " + bundlePath + " could not be obtained");
    }
    try {
        const cppmicroservices::Any ids = reference.GetProperty("MetricAlgorithmFactoryService.AlgorithmID");
        for (const cppmicroservices::Any& id : cppmicroservices::any_cast<std::vector<cppmicroservices::Any>>(ids)) {
            publishedIDs_.push_back(cppmicroservices::any_cast<std::string>(id));
        }
    } catch (const std::exception& e) {
        throw ServiceError("the service of " + bundlePath
                           + " has no readable \"MetricAlgorithmFactoryService.AlgorithmID\" property: " + e.what());
    }
}

AlgorithmService::~AlgorithmService()
{
    // The factory's code lives in the bundle: it goes before the bundle stops.
    factory_.reset();
}

} // namespace qddash
