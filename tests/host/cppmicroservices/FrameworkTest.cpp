// The framework stand-in: installing bundles from library files, the errors
// for bad ones, the service registry with its filters, listeners and
// trackers, and the declarative-services runtime's errors for components it
// cannot run.

#include "ResourceArchive.hpp"
#include "ZipFixture.hpp"
#include "support/ForeignBundle.hpp"

#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
#include <cppmicroservices/ServiceEvent.h>
#include <cppmicroservices/ServiceFactory.h>
#include <cppmicroservices/ServiceTracker.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs a service framework inside the test process and checks how it treats bundles, services,
// listeners and trackers. The fixture writes a bundle to disk as a real shared library with a zip
// archive behind it, and the tests install and start it through a framework that SetUp starts and
// TearDown stops. Greeter is the interface published in the registry tests; FixedGreeter answers
// with a given text, which tells the registrations apart. A context becomes invalid when its
// framework stops, so a test that stops it must fetch a new one.
struct Greeter {
    virtual ~Greeter() = default;
    virtual std::string greet() const = 0;
};

struct FixedGreeter final : Greeter {
    explicit FixedGreeter(std::string text) : text(std::move(text)) { }
    std::string greet() const override { return text; }
    std::string text;
};

// The symbolic name has to equal the archive's directory, which is test_bundle throughout these
// tests; otherwise the manifest is refused.
const char* const plainManifest = R"({"bundle.symbolic_name": "test_bundle"})";

// The framework library the own runtime's libraries need, renamed to the one
// a CppMicroServices bundle needs.
void renameNeededFramework(std::string& library)
{
    library = qdtest::withNeededLibraryRenamed(library, "libqdus_framework.so.1", "libCppMicroServices.so");
}

class Framework : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side from writing into each other's
        // files.
        dir_ = fs::path(::testing::TempDir()) / ("qd_framework_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        framework_.Start();
        // Fetched after Start, because a context from before a stop is not valid again after a
        // restart.
        context_ = framework_.GetBundleContext();
    }

    void TearDown() override
    {
        // The framework is brought down before the directory with its bundles' files is deleted.
        framework_.Stop();
        framework_.WaitForStop(std::chrono::milliseconds::zero());
        fs::remove_all(dir_);
    }

    // A copy of a real shared library, with `archive` appended.
    std::string libraryWith(const std::string& name, const std::string& archive)
    {
        const fs::path path = dir_ / name;
        fs::copy_file(QD_PLAIN_LIBRARY_PATH, path, fs::copy_options::overwrite_existing);
        // Opened for appending, so the library's own bytes and offsets stay as they are. The
        // unnamed stream is closed at the end of this statement, so the file is complete when its
        // path is returned.
        std::ofstream(path, std::ios::binary | std::ios::app) << archive;
        return path.string();
    }

    // The archive's directory is fixed, so the manifest passed in has to name test_bundle unless
    // the test wants a refusal.
    std::string bundleWith(const std::string& name, const std::string& manifest)
    {
        return libraryWith(name, qd::resources::makeResourceArchive("test_bundle", manifest));
    }

    // A copy of the shared library `from` changed by `edit`, with a bundle's
    // archive appended.
    template <class Edit>
    std::string editedBundle(const std::string& name, const char* from, Edit edit)
    {
        std::ifstream in(from, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The edit comes before the archive is added, so an edit that shortens the library cannot
        // damage the archive.
        edit(bytes);
        return fileWith(name, bytes + qd::resources::makeResourceArchive("test_bundle", plainManifest));
    }

    std::string fileWith(const std::string& name, const std::string& bytes)
    {
        const fs::path path = dir_ / name;
        // Opening without the append flag replaces a file of the same name.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Needed before starting a bundle whose manifest has an scr section, since this runtime is
    // what acts on that section.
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
        // Exceptions of other types pass through and fail the test. The callers search for a text
        // that is not empty, so an action that throws nothing fails too.
        try {
            action();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    // Declared before framework_, which is given its address: members are built in this order and
    // destroyed in reverse, so the log exists as long as the framework does.
    std::ostringstream log_;
    cppmicroservices::Framework framework_ = cppmicroservices::FrameworkFactory().NewFramework({}, &log_);
    cppmicroservices::BundleContext context_;
    fs::path dir_;
};

TEST_F(Framework, InstallsABundleOnceFromItsLocation)
{
    const std::string path = bundleWith("plain.so", plainManifest);
    const auto first = context_.InstallBundles(path);
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0].GetSymbolicName(), "test_bundle");
    EXPECT_EQ(first[0].GetLocation(), path);
    EXPECT_EQ(first[0].GetState(), cppmicroservices::Bundle::STATE_INSTALLED);
    // An installed bundle that has not been started has no context yet.
    EXPECT_FALSE(first[0].GetBundleContext());
    // Installing the same path again answers with the same bundle and does not add a second one.
    EXPECT_EQ(context_.InstallBundles(path), first);
}

TEST_F(Framework, InstallErrorsNameTheFileAndWhatIsWrong)
{
    struct Case {
        const char* why;
        std::string path;
        const char* message;
    };
    // In the row without the archive's first bytes a library stands in front, so enough bytes
    // precede the end record and the error is damaged, not truncated. The library cut to half its
    // size keeps a whole archive, so it gets past the archive checks and is caught by the check of
    // the library itself.
    const Case cases[] = {
        {"missing file", (dir_ / "absent.so").string(), "No such file or directory"},
        {"directory", dir_.string(), "not a regular file"},
        {"library without archive", QD_PLAIN_LIBRARY_PATH, "no resource archive"},
        {"not a library",
         fileWith("text.so", "not a library" + qd::resources::makeResourceArchive("test_bundle", plainManifest)),
         "not a loadable library"},
        {"archive without its first bytes",
         libraryWith("cut.so", fixture::makeZip({{"test_bundle/manifest.json", plainManifest}}).substr(30)), "damaged"},
        {"no manifest", libraryWith("nomanifest.so", fixture::makeZip({{"test_bundle/", ""}})), "holds no"},
        {"manifest not JSON", libraryWith("badjson.so", fixture::makeZip({{"test_bundle/manifest.json", "{,}"}})),
         "test_bundle/manifest.json: not valid JSON"},
        {"library cut short, archive put back",
         editedBundle("cut_library.so", QD_PLAIN_LIBRARY_PATH,
                      [](std::string& bytes) { bytes.resize(bytes.size() / 2); }),
         "the library is damaged or cut short"},
        {"bundle built for CppMicroServices", editedBundle("real.so", QD_DS_RUNTIME_PATH, renameNeededFramework),
         "the bundle was built for CppMicroServices (it needs libCppMicroServices.so), but this host runs on the "
         "project's own service runtime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string message = errorOf([&] { context_.InstallBundles(c.path); });
        // rfind with position 0 tries just the start of the text, so a result of 0 means that the
        // message begins with the path.
        EXPECT_EQ(message.rfind(c.path + ": ", 0), 0U) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // None of the nine failed installs may leave a bundle behind.
    EXPECT_EQ(context_.GetBundles().size(), 1U); // only the framework
}

TEST_F(Framework, ComponentErrorsFailTheBundlesStart)
{
    // The runtime has to be running first, because the errors checked here come from its reading
    // of the scr section.
    startRuntime();
    struct Case {
        const char* why;
        const char* scr;
        const char* message;
    };
    // The constructor's symbol is NewInstance_ and the class name with each :: turned into an
    // underscore, so test::Missing needs NewInstance_test_Missing. The plain library exports no
    // such symbol.
    const Case cases[] = {
        {"immediate component without its exported constructor",
         R"({"version": 1, "components": [{"implementation-class": "test::Missing", "immediate": true,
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
        // Each row gets its own file, because a path that is already installed would give back the
        // earlier bundle with its old manifest.
        const std::string path
            = bundleWith("component" + std::to_string(n++) + ".so",
                         std::string(R"({"bundle.symbolic_name": "test_bundle", "scr": )") + c.scr + "}");
        // Installing succeeds even with a faulty scr section; the error is due when the bundle
        // starts.
        auto bundle = context_.InstallBundles(path).at(0);
        const std::string message = errorOf([&] { bundle.Start(); });
        EXPECT_EQ(message.rfind(path + ": cannot start bundle \"test_bundle\": ", 0), 0U) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // A failed start leaves the bundle resolved, neither active nor back to installed, and no
        // service of its component stays registered.
        EXPECT_EQ(bundle.GetState(), cppmicroservices::Bundle::STATE_RESOLVED);
        EXPECT_FALSE(context_.GetServiceReference("test::Greeter"));
    }
}

TEST_F(Framework, LocationIsTheAbsolutePathOfTheFileChecked)
{
    const std::string path = bundleWith("plain.so", plainManifest);
    const fs::path link = dir_ / "link.so";
    fs::create_symlink(path, link);
    const auto bundles = context_.InstallBundles(link.string());
    ASSERT_EQ(bundles.size(), 1U);
    // canonical is applied to the expected path as well, since the temporary directory may itself
    // lie behind a link.
    EXPECT_EQ(bundles[0].GetLocation(), fs::canonical(path).string());
    EXPECT_EQ(context_.InstallBundles(path), bundles); // the same file is the same bundle
}

TEST_F(Framework, BundleVersionComesFromTheManifest)
{
    const auto versioned = context_.InstallBundles(
        bundleWith("versioned.so", R"({"bundle.symbolic_name": "test_bundle", "bundle.version": "1.2.3.beta"})"));
    EXPECT_EQ(versioned.at(0).GetVersion().ToString(), "1.2.3.beta");
    // The parts of 1.2.3.beta are major 1, minor 2, micro 3 and the qualifier beta.
    EXPECT_EQ(versioned.at(0).GetVersion().GetMinor(), 2U);
    const auto plain = context_.InstallBundles(bundleWith("plain.so", plainManifest));
    // A manifest without bundle.version gives the empty version and is not an error.
    EXPECT_EQ(plain.at(0).GetVersion(), cppmicroservices::BundleVersion::EmptyVersion());
    EXPECT_THROW(cppmicroservices::BundleVersion("1.x"), std::invalid_argument);
}

TEST_F(Framework, DelayedComponentLoadsItsLibraryAtItsFirstGetService)
{
    startRuntime();
    const std::string path
        = bundleWith("delayed.so", R"({"bundle.symbolic_name": "test_bundle", "scr": {"version": 1, "components": [
            {"implementation-class": "test::Missing", "service": {"interfaces": ["test::Greeter"]}}]}})");
    auto bundle = context_.InstallBundles(path).at(0);
    bundle.Start();
    // RTLD_NOLOAD gives a handle just for a library that is already loaded, so null proves that
    // starting the bundle did not load it.
    EXPECT_EQ(::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
    const auto reference = context_.GetServiceReference("test::Greeter");
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference.GetProperty("service.scope").ToString(), "singleton");
    // The service is registered through a factory, whose interface is listed next to the
    // component's own. That lets the reference exist before the library is loaded.
    EXPECT_EQ(reference.GetProperty("objectclass").ToString(), "[org.cppmicroservices.factory,test::Greeter]");
    // The library is loaded now, and what it lacks is reported.
    EXPECT_EQ(context_.GetService(reference), nullptr);
    // When this succeeds it adds a reference to the library, which the dlclose below gives back.
    void* loaded = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr);
    if (loaded != nullptr) {
        ::dlclose(loaded);
    }
    // For an immediate component the same fault makes Start throw. Here the bundle has long
    // started, so GetService answers null and the reason goes to the stream given to NewFramework.
    EXPECT_NE(log_.str().find("component \"test::Missing\": the library does not export \"NewInstance_test_Missing\""),
              std::string::npos)
        << log_.str();
}

TEST_F(Framework, ReferencesAreSelectedByFilterAndCarryTheStandardProperties)
{
    context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("red"), {{"colour", std::string("red")}});
    // The ranking puts this service ahead of the red one, although it was registered later.
    context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("blue"),
                                      {{"colour", std::string("blue")}, {"service.ranking", 3}});
    const auto blue = context_.GetServiceReferences<Greeter>("(colour=b*)");
    ASSERT_EQ(blue.size(), 1U);
    EXPECT_EQ(context_.GetService(blue[0])->greet(), "blue");
    EXPECT_EQ(context_.GetServiceReferences<Greeter>().size(), 2U);
    // An empty interface name does not restrict the search, and (colour=*) asks that the property
    // is present, whatever its value.
    EXPECT_EQ(context_.GetServiceReferences("", "(colour=*)").size(), 2U);
    EXPECT_EQ(context_.GetService(context_.GetServiceReferences<Greeter>().front())->greet(), "blue"); // best first

    // The name comes from the C++ type, so the unnamed namespace is part of it; moving Greeter
    // elsewhere changes this text.
    EXPECT_EQ(blue[0].GetProperty("objectclass").ToString(), "[(anonymous namespace)::Greeter]");
    EXPECT_EQ(blue[0].GetProperty("service.scope").ToString(), "singleton");
    std::vector<std::string> keys;
    blue[0].GetPropertyKeys(keys);
    EXPECT_EQ(keys.size(), 5U); // colour, ranking, objectclass, id, scope
    EXPECT_EQ(keys.size(), blue[0].GetPropertyKeys().size());

    // The closing bracket is missing. A faulty filter throws and is not treated as one that
    // matches nothing.
    EXPECT_THROW(context_.GetServiceReferences<Greeter>("(colour=b"), std::invalid_argument);
    // A plain object cannot be registered with prototype scope.
    EXPECT_THROW(context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("p"),
                                                   {{"service.scope", std::string("prototype")}}),
                 std::invalid_argument);
}

TEST_F(Framework, ServiceListenersHearTheServicesTheirFilterMatches)
{
    std::vector<std::string> heard;
    bool usableWhileUnregistering = false;
    auto token = context_.AddServiceListener(
        [&](const cppmicroservices::ServiceEvent& event) {
            std::ostringstream line;
            line << event.GetType() << " " << event.GetServiceReference().GetProperty("name").ToString();
            heard.push_back(line.str());
            if (event.GetType() == cppmicroservices::ServiceEvent::SERVICE_UNREGISTERING) {
                // The event arrives before the service is withdrawn, so a listener can still get
                // the object at this point.
                usableWhileUnregistering = context_.GetService(event.GetServiceReference<Greeter>()) != nullptr;
            }
        },
        "(name=a*)");
    auto alpha
        = context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("a"), {{"name", std::string("alpha")}});
    auto beta = context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("b"), {{"name", std::string("beta")}});
    alpha.Unregister();
    context_.RemoveListener(std::move(token));
    // The name matches the filter on purpose: just the removal of the listener keeps it out of
    // what was heard.
    context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("c"), {{"name", std::string("another")}});
    beta.Unregister();
    EXPECT_EQ(heard, (std::vector<std::string> {"REGISTERED alpha", "UNREGISTERING alpha"}));
    EXPECT_TRUE(usableWhileUnregistering);
    // A filter needs its brackets, and this is reported when the listener is added, not at the
    // first event.
    EXPECT_THROW(context_.AddServiceListener([](const cppmicroservices::ServiceEvent&) {}, "name=a"),
                 std::invalid_argument);
}

// Counts what a tracker hands it and tracks the greeting's text.
class GreetingCustomizer final : public cppmicroservices::ServiceTrackerCustomizer<Greeter, std::string> {
public:
    explicit GreetingCustomizer(cppmicroservices::BundleContext context) : context_(std::move(context)) { }

    std::shared_ptr<std::string> AddingService(const cppmicroservices::ServiceReference<Greeter>& reference) override
    {
        // The tracker keeps what this returns, a copy of the text and not the greeter, so the text
        // is still there when the service goes.
        return std::make_shared<std::string>(context_.GetService(reference)->greet());
    }
    void ModifiedService(const cppmicroservices::ServiceReference<Greeter>& /*reference*/,
                         const std::shared_ptr<std::string>& /*service*/) override
    {
    }
    void RemovedService(const cppmicroservices::ServiceReference<Greeter>& /*reference*/,
                        const std::shared_ptr<std::string>& service) override
    {
        // Receives the object AddingService made for this service, not the service itself.
        removed.push_back(*service);
    }

    std::vector<std::string> removed;

private:
    cppmicroservices::BundleContext context_;
};

TEST_F(Framework, ServiceTrackerFollowsTheServicesOfItsInterface)
{
    // Registered before the tracker opens, so Open has to pick up existing services as well as
    // later ones.
    context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("first"));
    cppmicroservices::ServiceTracker<Greeter> tracker(context_);
    // The count is -1 until the tracker is opened.
    EXPECT_EQ(tracker.GetTrackingCount(), -1);
    tracker.Open();
    ASSERT_EQ(tracker.Size(), 1);
    EXPECT_EQ(tracker.GetService()->greet(), "first");
    auto ranked = context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("ranked"), {{"service.ranking", 4}});
    EXPECT_EQ(tracker.Size(), 2);
    EXPECT_EQ(tracker.GetService()->greet(), "ranked");
    EXPECT_EQ(tracker.GetServices().size(), 2U);
    ranked.Unregister();
    // A service is already tracked, so this answers at once with the one left after the higher
    // ranked service went.
    EXPECT_EQ(tracker.WaitForService(std::chrono::milliseconds(0))->greet(), "first");
    // One step for each change: first added, ranked added, ranked removed.
    EXPECT_EQ(tracker.GetTrackingCount(), 3);
    tracker.Close();
    EXPECT_TRUE(tracker.IsEmpty());
    EXPECT_EQ(tracker.GetService(), nullptr);
}

TEST_F(Framework, ServiceTrackerWithACustomizerTracksWhatItAnswers)
{
    // Declared before the tracker, which holds a pointer to it and so must be destroyed first.
    GreetingCustomizer customizer(context_);
    cppmicroservices::ServiceTracker<Greeter, std::string> tracker(context_, cppmicroservices::LDAPFilter("(lang=en)"),
                                                                   &customizer);
    tracker.Open();
    auto english
        = context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("hello"), {{"lang", std::string("en")}});
    // Does not match (lang=en), so it never reaches the customizer and the size stays 1.
    context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("hallo"), {{"lang", std::string("de")}});
    ASSERT_EQ(tracker.Size(), 1);
    EXPECT_EQ(*tracker.GetService(), "hello");
    english.Unregister();
    EXPECT_EQ(customizer.removed, (std::vector<std::string> {"hello"}));
    // Nothing is tracked any more, so the wait runs out after a millisecond and answers null.
    EXPECT_EQ(tracker.WaitForService(std::chrono::milliseconds(1)), nullptr);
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
    // With equal ranking the service registered earlier wins.
    EXPECT_EQ(context_.GetService(context_.GetServiceReference<Greeter>())->greet(), "first");
    auto ranked = context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("ranked"),
                                                    {{"service.ranking", 5}, {"Colour", std::string("blue")}});
    // Kept past the unregistering below, to show that an outdated reference gives null and does
    // not throw.
    const auto ref = context_.GetServiceReference<Greeter>();
    EXPECT_EQ(context_.GetService(ref)->greet(), "ranked");
    EXPECT_EQ(ref.GetProperty("colour").ToString(), "blue"); // keys compare without regard to case
    EXPECT_TRUE(ref.GetProperty("absent").Empty());
    ranked.Unregister();
    EXPECT_EQ(context_.GetService(context_.GetServiceReference<Greeter>())->greet(), "first");
    EXPECT_EQ(context_.GetService(ref), nullptr);
    // A registration can be ended once; a second attempt is an error.
    EXPECT_THROW(ranked.Unregister(), std::logic_error);
}

TEST_F(Framework, StoppedFrameworkInvalidatesItsContexts)
{
    framework_.Stop();
    EXPECT_EQ(framework_.WaitForStop(std::chrono::milliseconds::zero()).GetType(),
              cppmicroservices::FrameworkEvent::FRAMEWORK_STOPPED);
    EXPECT_NE(errorOf([&] { context_.GetServiceReference<Greeter>(); }).find("no longer valid"), std::string::npos);
    // Started again, with a new context, so that TearDown finds the fixture as SetUp left it.
    framework_.Start();
    context_ = framework_.GetBundleContext();
}

TEST_F(Framework, StopsBundlesLastInstalledFirst)
{
    startRuntime();
    // Installed after the declarative-services runtime, so it has to stop before it.
    auto bundle = context_.InstallBundles(bundleWith("plain.so", plainManifest)).at(0);
    bundle.Start();
    std::vector<std::string> stopped;
    // Added through the framework's own context, so it does not belong to either bundle and still
    // hears the second one stop.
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

// Makes a greeter for each bundle that asks and notes who gives one back.
class GreeterFactory final : public cppmicroservices::ServiceFactory {
public:
    cppmicroservices::InterfaceMapConstPtr
    GetService(const cppmicroservices::Bundle& /*bundle*/,
               const cppmicroservices::ServiceRegistrationBase& /*registration*/) override
    {
        // Makes a new greeter at each call and does not look at which bundle asks.
        return cppmicroservices::MakeInterfaceMap<Greeter>(std::make_shared<FixedGreeter>("made"));
    }
    void UngetService(const cppmicroservices::Bundle& bundle,
                      const cppmicroservices::ServiceRegistrationBase& /*registration*/,
                      const cppmicroservices::InterfaceMapConstPtr& /*service*/) override
    {
        // Noting the name shows both who gave the service back and how often.
        givenBack.push_back(bundle.GetSymbolicName());
    }

    std::vector<std::string> givenBack;
};

TEST_F(Framework, StoppingABundleTakesBackItsListenersItsServicesAndWhatItGot)
{
    auto bundle = context_.InstallBundles(bundleWith("plain.so", plainManifest)).at(0);
    bundle.Start();
    // What is added or fetched through this context belongs to the bundle, and stopping the bundle
    // has to undo it.
    cppmicroservices::BundleContext own = bundle.GetBundleContext();
    int heard = 0;
    own.AddServiceListener([&](const cppmicroservices::ServiceEvent& /*event*/) { ++heard; });
    own.AddBundleListener([&](const cppmicroservices::BundleEvent& /*event*/) { ++heard; });
    own.RegisterService<Greeter>(std::make_shared<FixedGreeter>("own"));
    const auto factory = std::make_shared<GreeterFactory>();
    auto map = std::make_shared<cppmicroservices::InterfaceMap>();
    // The null entry just declares the interface; the objects come from the factory stored under
    // SERVICE_FACTORY_KEY.
    map->emplace(cppmicroservices::us_service_interface_iid<Greeter>(), nullptr);
    map->emplace(cppmicroservices::SERVICE_FACTORY_KEY, factory);
    // Registered through the framework's context, so this service survives the stop of the bundle.
    auto registration = context_.RegisterService(map);
    // The filter leaves out the bundle's own greeter, whose scope is singleton.
    const auto made = own.GetServiceReferences<Greeter>("(service.scope=bundle)");
    ASSERT_EQ(made.size(), 1U);
    ASSERT_EQ(own.GetService(made.front())->greet(), "made");
    // The registrations above were heard as well, so counting starts afresh before the stop.
    heard = 0;

    bundle.Stop();
    EXPECT_EQ(heard, 1) << "its bundle listener hears STOPPING; its listeners go before its services";
    EXPECT_EQ(factory->givenBack, (std::vector<std::string> {"test_bundle"}));
    EXPECT_EQ(context_.GetServiceReferences<Greeter>().size(), 1U) << "only the factory's service is left";
    // Registered after the stop: if a listener of the bundle were left, it would raise the count.
    context_.RegisterService<Greeter>(std::make_shared<FixedGreeter>("later"));
    EXPECT_EQ(heard, 1);
    registration.Unregister();
    // The stop has already given the greeter back, so ending the registration must not do it a
    // second time.
    EXPECT_EQ(factory->givenBack, (std::vector<std::string> {"test_bundle"}));
}

} // namespace
