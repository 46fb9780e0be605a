// The built bundle, installed and started by the service runtime the way the
// dashboard does it, and its factory service.

#include "host/metric/IAlgorithmFactory.hpp"

#include <cppmicroservices/Any.h>
#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
#include <cppmicroservices/ServiceReference.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using cppmicroservices::any_cast;

// Runs the built library inside a real CppMicroServices framework and looks at its factory as a
// client sees it, through the service registry. The fixture starts a new framework per test, then
// the service runtime's bundles, then the bundle under test, and stops the framework afterwards.
// The tests share context_ for lookups and bundles_[0] for stopping and starting the bundle.
// Published properties are compared with the manifest on disk, whose narrow ids are widened for
// comparison with the factory's UTF-16 ones.
std::u16string widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Takes the ids from the first component of the manifest; at() throws when a key on that path is
// absent, so a changed layout fails the test instead of giving an empty list.
std::vector<std::string> manifestIDs()
{
    std::ifstream in(QD_MANIFEST_PATH);
    const auto manifest = nlohmann::json::parse(in);
    return manifest.at("scr").at("components").at(0).at("properties").at("MetricAlgorithmFactoryService.AlgorithmID");
}

class QDAlgorithmFactoryBundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        framework_.Start();
        context_ = framework_.GetBundleContext();
        // The runtime's bundles go first, so the component runtime is already active when the
        // bundle under test starts.
        for (auto& bundle : context_.InstallBundles(QD_DS_RUNTIME_PATH)) {
            bundle.Start();
        }
        bundles_ = context_.InstallBundles(QD_BUNDLE_PATH);
        for (auto& bundle : bundles_) {
            bundle.Start();
        }
    }

    void TearDown() override
    {
        framework_.Stop();
        // Stop() returns before the shutdown is complete, and a zero timeout means waiting without
        // a limit, so the next test's framework does not start beside one still stopping.
        framework_.WaitForStop(std::chrono::milliseconds::zero());
    }

    // Declared before the context and the bundles so that it is destroyed after them.
    cppmicroservices::Framework framework_ = cppmicroservices::FrameworkFactory().NewFramework();
    cppmicroservices::BundleContext context_;
    std::vector<cppmicroservices::Bundle> bundles_;
};

TEST_F(QDAlgorithmFactoryBundle, InstallsOneBundleNamedInItsManifest)
{
    ASSERT_EQ(bundles_.size(), 1U);
    EXPECT_EQ(bundles_[0].GetSymbolicName(), "com_corvanta_dashboard_qd_algorithm_factory");
    EXPECT_EQ(bundles_[0].GetState(), cppmicroservices::Bundle::STATE_ACTIVE);
    EXPECT_EQ(any_cast<std::string>(bundles_[0].GetHeaders().at("bundle.vendor")), "Corvanta");
}

TEST_F(QDAlgorithmFactoryBundle, PublishesFactoryWithManifestPropertiesInManifestOrder)
{
    const auto ref = context_.GetServiceReference<metric::IAlgorithmFactory>();
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref.GetProperty("MetricAlgorithmFactoryService.ID").ToString(), "QDFactory");

    // The array property arrives as a vector of Any, so the outer cast gives the list and each
    // element needs its own cast to string.
    const auto ids
        = any_cast<std::vector<cppmicroservices::Any>>(ref.GetProperty("MetricAlgorithmFactoryService.AlgorithmID"));
    std::vector<std::string> published;
    for (const auto& id : ids) {
        published.push_back(any_cast<std::string>(id));
    }
    EXPECT_EQ(published, manifestIDs());

    const auto factory = context_.GetService(ref);
    ASSERT_NE(factory, nullptr);
    std::set<std::u16string> publishedSet;
    for (const auto& id : published) {
        publishedSet.insert(widen(id));
    }
    // A repeated id would make the set smaller than the list; adding an algorithm means raising
    // this number.
    EXPECT_EQ(publishedSet.size(), 15U);
    EXPECT_EQ(factory->getAlgorithmIDs(), publishedSet);
}

TEST_F(QDAlgorithmFactoryBundle, CreatesAlgorithmsThroughTheService)
{
    const auto factory = context_.GetService(context_.GetServiceReference<metric::IAlgorithmFactory>());
    ASSERT_NE(factory, nullptr);
    const auto depth = factory->createAlgorithm(u"qdcomp.LayerDepth");
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->getID(), u"qdcomp.LayerDepth");
    EXPECT_TRUE(depth->isBuiltIn());
    // Differs from the id above in case alone: ids are matched case-sensitively.
    EXPECT_THROW(factory->createAlgorithm(u"qdcomp.layerdepth"), std::invalid_argument);
}

TEST_F(QDAlgorithmFactoryBundle, SharesOneInstanceBetweenUsers)
{
    const auto ref = context_.GetServiceReference<metric::IAlgorithmFactory>();
    const auto first = context_.GetService(ref);
    const auto second = context_.GetService(context_.GetServiceReference<metric::IAlgorithmFactory>());
    EXPECT_EQ(first, second);
    // The bundle itself is another user: it gets the same factory.
    const auto fromBundle = bundles_[0].GetBundleContext().GetService(ref);
    EXPECT_EQ(first, fromBundle);
}

TEST_F(QDAlgorithmFactoryBundle, StoppingTheBundleUnregistersAndDeletesTheComponent)
{
    auto factory = context_.GetService(context_.GetServiceReference<metric::IAlgorithmFactory>());
    ASSERT_NE(factory, nullptr);
    const std::weak_ptr<metric::IAlgorithmFactory> watch = factory;

    bundles_[0].Stop();
    EXPECT_FALSE(context_.GetServiceReference<metric::IAlgorithmFactory>());
    // The caller's share keeps the factory usable after the component is gone,
    ASSERT_FALSE(watch.expired());
    EXPECT_NE(factory->createAlgorithm(u"qdcomp.CyclomaticComplexity"), nullptr);
    // and it is the last one: the component released its own at stop.
    factory.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(QDAlgorithmFactoryBundle, RestartPublishesAFreshFactory)
{
    // The shared pointer from GetService is a temporary that dies with this statement, so the test
    // holds no share that would keep the old factory alive past Stop().
    const std::weak_ptr<metric::IAlgorithmFactory> before
        = context_.GetService(context_.GetServiceReference<metric::IAlgorithmFactory>());
    bundles_[0].Stop();
    EXPECT_TRUE(before.expired());
    bundles_[0].Start();
    const auto ref = context_.GetServiceReference<metric::IAlgorithmFactory>();
    ASSERT_TRUE(ref);
    EXPECT_NE(context_.GetService(ref), nullptr);
}

// The counterpart to the fixture's tests: with the runtime alone the lookup finds nothing, so a
// reference found there comes from the bundle.
TEST(QDAlgorithmFactoryBundleAbsent, ReferenceIsFalseWithoutTheBundle)
{
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    for (auto& bundle : context.InstallBundles(QD_DS_RUNTIME_PATH)) {
        bundle.Start();
    }
    EXPECT_FALSE(context.GetServiceReference<metric::IAlgorithmFactory>());
    framework.Stop();
    EXPECT_EQ(framework.WaitForStop(std::chrono::milliseconds::zero()).GetType(),
              cppmicroservices::FrameworkEvent::FRAMEWORK_STOPPED);
}

} // namespace
