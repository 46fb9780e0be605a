// The framework stand-in: installing bundles from library files, the errors
// for bad ones, the service registry, and the declarative-services runtime's
// errors for components it cannot run.

#include "ResourceArchive.hpp"
#include "ZipFixture.hpp"

#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Greeter {
    virtual ~Greeter() = default;
    virtual std::string greet() const = 0;
};

struct FixedGreeter final : Greeter {
    explicit FixedGreeter(std::string text) : text(std::move(text)) { }
    std::string greet() const override { return text; }
    std::string text;
};

class Framework : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::path(::testing::TempDir()) / ("qd_framework_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        framework_.Start();
        context_ = framework_.GetBundleContext();
    }

    void TearDown() override
    {
        framework_.Stop();
        framework_.WaitForStop(std::chrono::milliseconds::zero());
        fs::remove_all(dir_);
    }

    // A copy of a real shared library, with `archive` appended.
    std::string libraryWith(const std::string& name, const std::string& archive)
    {
        const fs::path path = dir_ / name;
        fs::copy_file(QD_PLAIN_LIBRARY_PATH, path, fs::copy_options::overwrite_existing);
        std::ofstream(path, std::ios::binary | std::ios::app) << archive;
        return path.string();
    }

    std::string bundleWith(const std::string& name, const std::string& manifest)
    {
        return libraryWith(name, qd::resources::makeResourceArchive("test_bundle", manifest));
    }

    std::string fileWith(const std::string& name, const std::string& bytes)
    {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    void startRuntime()
    {
        for (auto& bundle : context_.InstallBundles(QD_DS_RUNTIME_PATH)) {
            bundle.Start();
        }
    }

    // The message of what `action` throws, or "" when it throws nothing.
    template <class Action>
    static std::string errorOf(Action action)
    {
        try {
            action();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    std::ostringstream log_;
    cppmicroservices::Framework framework_ = cppmicroservices::FrameworkFactory().NewFramework({}, &log_);
    cppmicroservices::BundleContext context_;
    fs::path dir_;
};

const char* const plainManifest = R"({"bundle.symbolic_name": "test_bundle"})";

TEST_F(Framework, InstallsABundleOnceFromItsLocation)
{
    const std::string path = bundleWith("plain.so", plainManifest);
    const auto first = context_.InstallBundles(path);
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0].GetSymbolicName(), "test_bundle");
    EXPECT_EQ(first[0].GetLocation(), path);
    EXPECT_EQ(first[0].GetState(), cppmicroservices::Bundle::STATE_INSTALLED);
    EXPECT_FALSE(first[0].GetBundleContext());
    EXPECT_EQ(context_.InstallBundles(path), first);
}

TEST_F(Framework, InstallErrorsNameTheFileAndWhatIsWrong)
{
    struct Case {
        const char* why;
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {"missing file", (dir_ / "absent.so").string(), "No such file or directory"},
        {"directory", dir_.string(), "not a regular file"},
        {"library without archive", QD_PLAIN_LIBRARY_PATH, "no resource archive"},
        {"not a library",
         fileWith("text.so", "not a library" + qd::resources::makeResourceArchive("test_bundle", plainManifest)),
         "not a loadable library"},
        {"archive without its first bytes",
         libraryWith("cut.so", fixture::makeZip({{"test_bundle/manifest.json", plainManifest}}).substr(30)),
         "the resource archive is damaged or truncated"},
        {"no manifest", libraryWith("nomanifest.so", fixture::makeZip({{"test_bundle/", ""}})), "holds no"},
        {"manifest not JSON", libraryWith("badjson.so", fixture::makeZip({{"test_bundle/manifest.json", "{,}"}})),
         "test_bundle/manifest.json: not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string message = errorOf([&] { context_.InstallBundles(c.path); });
        EXPECT_EQ(message.rfind(c.path + ": ", 0), 0U) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    EXPECT_EQ(context_.GetBundles().size(), 1U); // only the framework
}

TEST_F(Framework, ComponentErrorsFailTheBundlesStart)
{
    startRuntime();
    struct Case {
        const char* why;
        const char* scr;
        const char* message;
    };
    const Case cases[] = {
        {"no exported constructor",
         R"({"version": 1, "components": [{"implementation-class": "test::Missing",
             "service": {"interfaces": ["test::Greeter"]}}]})",
         "component \"test::Missing\": the library does not export \"NewInstance_test_Missing\""},
        {"no implementation class", R"({"version": 1, "components": [{}]})",
         "scr.components[0]: \"implementation-class\" is missing"},
        {"no version", R"({"components": []})", "scr: \"version\" is missing"},
        {"unknown version", R"({"version": 2, "components": []})", "scr.version 2 is not supported"},
        {"components not an array", R"({"version": 1, "components": {}})", "scr.components must be an array"},
        {"references", R"({"version": 1, "components": [{"implementation-class": "a::B", "references": [{}]}]})",
         "service references are not supported"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path
            = bundleWith("component" + std::to_string(n++) + ".so",
                         std::string(R"({"bundle.symbolic_name": "test_bundle", "scr": )") + c.scr + "}");
        auto bundle = context_.InstallBundles(path).at(0);
        const std::string message = errorOf([&] { bundle.Start(); });
        EXPECT_EQ(message.rfind(path + ": cannot start bundle \"test_bundle\": ", 0), 0U) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(bundle.GetState(), cppmicroservices::Bundle::STATE_RESOLVED);
        EXPECT_FALSE(context_.GetServiceReference("test::Greeter"));
    }
}

TEST_F(Framework, ReferenceIsFalseWhenNothingIsRegistered)
{
    EXPECT_FALSE(context_.GetServiceReference<Greeter>());
    EXPECT_TRUE(context_.GetServiceReferences("Greeter").empty());
}

TEST_F(Framework, FindsTheHighestRankedServiceThenTheFirstRegistered)
{
    EXPECT_EQ(cppmicroservices::us_service_interface_iid<Greeter>(), "(anonymous namespace)::Greeter");
    context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("first"));
    context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("second"));
    EXPECT_EQ(context_.GetService(context_.GetServiceReference<Greeter>())->greet(), "first");
    auto ranked = context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("ranked"),
                                                    {{"service.ranking", 5}, {"Colour", std::string("blue")}});
    const auto ref = context_.GetServiceReference<Greeter>();
    EXPECT_EQ(context_.GetService(ref)->greet(), "ranked");
    EXPECT_EQ(ref.GetProperty("colour").ToString(), "blue"); // keys compare without regard to case
    EXPECT_TRUE(ref.GetProperty("absent").Empty());
    ranked.Unregister();
    EXPECT_EQ(context_.GetService(context_.GetServiceReference<Greeter>())->greet(), "first");
    EXPECT_EQ(context_.GetService(ref), nullptr);
    EXPECT_THROW(ranked.Unregister(), std::logic_error);
}

TEST_F(Framework, StoppedFrameworkInvalidatesItsContexts)
{
    framework_.Stop();
    EXPECT_EQ(framework_.WaitForStop(std::chrono::milliseconds::zero()).GetType(),
              cppmicroservices::FrameworkEvent::FRAMEWORK_STOPPED);
    EXPECT_NE(errorOf([&] { context_.GetServiceReference<Greeter>(); }).find("no longer valid"), std::string::npos);
    framework_.Start();
    context_ = framework_.GetBundleContext();
}

TEST_F(Framework, StopsBundlesLastInstalledFirst)
{
    startRuntime();
    auto bundle = context_.InstallBundles(bundleWith("plain.so", plainManifest)).at(0);
    bundle.Start();
    std::vector<std::string> stopped;
    context_.AddBundleListener([&](const cppmicroservices::BundleEvent& event) {
        if (event.GetType() == cppmicroservices::BundleEvent::BUNDLE_STOPPED) {
            stopped.push_back(event.GetBundle().GetSymbolicName());
        }
    });
    framework_.Stop();
    EXPECT_EQ(stopped, (std::vector<std::string> {"test_bundle", "declarative_services"}));
    EXPECT_EQ(bundle.GetState(), cppmicroservices::Bundle::STATE_RESOLVED);
    framework_.Start();
    context_ = framework_.GetBundleContext();
}

} // namespace
