// The bundle's three entry points, called directly as the runtime calls them.

#include "host/metric/IAlgorithmFactory.hpp"
#include "metric/QDAlgorithmFactory.hpp"
#include "metric/bundle/BundleContextSlot.hpp"

#include <cppmicroservices/servicecomponent/detail/ComponentInstance.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <new>
#include <set>

namespace scd = cppmicroservices::service::component::detail;

extern "C" scd::ComponentInstance* NewInstance_metric_QDAlgorithmFactory();
extern "C" void DeleteInstance_metric_QDAlgorithmFactory(scd::ComponentInstance* componentInstance);
extern "C" void _us_set_bundle_context_instance_com_corvanta_dashboard_qd_algorithm_factory(
    cppmicroservices::BundleContextPrivate* context);

namespace {

std::atomic<bool> failNothrowNew {false};

} // namespace

// Lets a test make the non-throwing allocation fail.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    if (failNothrowNew) {
        return nullptr;
    }
    // As the library's own version does, so that the usual operator delete frees it.
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* pointer, const std::nothrow_t& /*tag*/) noexcept
{
    ::operator delete(pointer);
}

namespace {

TEST(BundleEntryPoints, NewInstanceMakesTheFactoryUnderItsInterfaceName)
{
    scd::ComponentInstance* instance = NewInstance_metric_QDAlgorithmFactory();
    ASSERT_NE(instance, nullptr);
    // Nothing is made before the runtime asks: CppMicroServices gives a map of
    // null objects here, the project's own runtime no map.
    const auto before = instance->GetInterfaceMap();
    if (before) {
        for (const auto& [name, object] : *before) {
            EXPECT_EQ(object, nullptr) << name;
        }
    }
    // A component without references or lifecycle operations does not use its context.
    instance->CreateInstance(nullptr);
    instance->BindReferences(nullptr);
    instance->Activate();
    const auto map = instance->GetInterfaceMap();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->size(), 1U);
    ASSERT_EQ(map->count("metric::IAlgorithmFactory"), 1U);
    const auto factory = std::static_pointer_cast<metric::IAlgorithmFactory>(map->at("metric::IAlgorithmFactory"));
    EXPECT_EQ(factory->getAlgorithmIDs().size(), 15U);
    EXPECT_FALSE(instance->DoesModifiedMethodExist());

    const std::weak_ptr<metric::IAlgorithmFactory> watch = factory;
    DeleteInstance_metric_QDAlgorithmFactory(instance);
    EXPECT_FALSE(watch.expired()); // `map` still shares it
}

TEST(BundleEntryPoints, NewInstanceReturnsNullWhenStorageCannotBeHad)
{
    failNothrowNew = true;
    scd::ComponentInstance* instance = NewInstance_metric_QDAlgorithmFactory();
    failNothrowNew = false;
    EXPECT_EQ(instance, nullptr);
}

TEST(BundleEntryPoints, DeleteInstanceOfNullDoesNothing)
{
    DeleteInstance_metric_QDAlgorithmFactory(nullptr);
}

TEST(BundleEntryPoints, SecondBundleContextReplacesTheFirst)
{
    // Stand-ins for the framework's contexts; the bundle only stores them.
    alignas(8) static char first;
    alignas(8) static char second;
    auto* a = reinterpret_cast<cppmicroservices::BundleContextPrivate*>(&first);
    auto* b = reinterpret_cast<cppmicroservices::BundleContextPrivate*>(&second);
    _us_set_bundle_context_instance_com_corvanta_dashboard_qd_algorithm_factory(a);
    EXPECT_EQ(metric::bundle::currentBundleContext(), a);
    _us_set_bundle_context_instance_com_corvanta_dashboard_qd_algorithm_factory(b);
    EXPECT_EQ(metric::bundle::currentBundleContext(), b);
    _us_set_bundle_context_instance_com_corvanta_dashboard_qd_algorithm_factory(nullptr);
    EXPECT_EQ(metric::bundle::currentBundleContext(), nullptr);
}

TEST(BundleManifest, ListsTheFactorysIdentifiersInItsOwnOrder)
{
    std::ifstream in(QD_MANIFEST_PATH);
    const auto manifest = nlohmann::json::parse(in);
    const auto& component = manifest.at("scr").at("components").at(0);
    EXPECT_EQ(component.at("implementation-class"), "metric::QDAlgorithmFactory");
    EXPECT_EQ(component.at("service").at("interfaces"), nlohmann::json::array({"metric::IAlgorithmFactory"}));
    EXPECT_EQ(component.at("properties").at("MetricAlgorithmFactoryService.ID"), "QDFactory");

    const std::vector<std::string> listed = component.at("properties").at("MetricAlgorithmFactoryService.AlgorithmID");
    std::set<std::u16string> listedSet;
    for (const auto& id : listed) {
        listedSet.insert(std::u16string(id.begin(), id.end()));
    }
    EXPECT_EQ(listed.size(), listedSet.size());
    EXPECT_EQ(listedSet, metric::QDAlgorithmFactory().getAlgorithmIDs());
    // The manifest keeps its own order, which is not the set's.
    EXPECT_EQ(listed.front(), "QuadrelBlockCount");
    EXPECT_EQ(listed[1], "qdcomp.TELVARDecisions");
    EXPECT_EQ(listed.back(), "qdcomp.QuadrelBlocks");
}

// The manifest as the maker's packaging and the declarative-services runtime
// expect it, every value written out: an identifier moved in the list or a
// packaging attribute changed is a different manifest.
TEST(BundleManifest, IsTheComponentsRecordInFull)
{
    const auto expected = nlohmann::json::parse(R"({
      "bundle.activator": false,
      "bundle.symbolic_name": "com_corvanta_dashboard_qd_algorithm_factory",
      "bundle.vendor": "Corvanta",
      "cv": {
        "clientdir": "toolbox/dashboard/qd_algorithm_factory/qd_algorithms",
        "component": {"attributes": "released", "name": "dashboard/qd_algorithm_factory", "type": "software"},
        "installpath":
          "bin/win64/dashboard_algorithm_service/dashboard/qd_algorithm_factory/cvdashboard_qd_algorithm_factory.dll",
        "module": {"name": "dashboard_qd_algorithm_factory"}
      },
      "scr": {
        "components": [{
          "implementation-class": "metric::QDAlgorithmFactory",
          "properties": {
            "MetricAlgorithmFactoryService.AlgorithmID": [
              "QuadrelBlockCount", "qdcomp.TELVARDecisions", "qdcomp.PivoraDecisions", "qdcomp.TELVAReLOC",
              "qdcomp.LayerBreadth", "qdcomp.LayerDepth", "qdcomp.CyclomaticComplexity", "qdcomp.PivoraTransitions",
              "qdcomp.PivoraStates", "qdcomp.QuadrelDecisions", "qdcomp.QuadrelSignalLines", "qdcomp.InterfacePorts",
              "qdcomp.QuadrelGotos", "qdcomp.ComponentInterfaceSignals", "qdcomp.QuadrelBlocks"
            ],
            "MetricAlgorithmFactoryService.ID": "QDFactory"
          },
          "service": {"interfaces": ["metric::IAlgorithmFactory"]}
        }],
        "version": 1
      }
    })");
    std::ifstream in(QD_MANIFEST_PATH);
    const auto manifest = nlohmann::json::parse(in);
    // Compared part by part, so that a failure names the part that differs.
    for (const auto& [key, value] : expected.items()) {
        EXPECT_EQ(manifest.value(key, nlohmann::json()), value) << key;
    }
    EXPECT_EQ(manifest, expected);
}

TEST(BundleManifest, HasItsKeysInOrder)
{
    std::ifstream in(QD_MANIFEST_PATH);
    const auto manifest = nlohmann::ordered_json::parse(in);
    std::vector<std::string> keys;
    for (const auto& item : manifest.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
              (std::vector<std::string> {"bundle.activator", "bundle.symbolic_name", "bundle.vendor", "cv", "scr"}));
    EXPECT_EQ(manifest.at("bundle.activator"), false);
    EXPECT_EQ(manifest.at("bundle.vendor"), "Corvanta");
}

} // namespace
