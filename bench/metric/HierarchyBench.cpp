// Layer depth and layer breadth on large hierarchies. The ladder has N layers
// of two artifacts, each a child of both artifacts of the layer above, so the
// leaf below the last layer has 2^N paths to the root.

#include "host/alm/Database.hpp"
#include "host/alm/gdb/QueryResult.hpp"
#include "host/metric/data/ResultFactory.hpp"
#include "metric/Hierarchy.hpp"
#include "metric/LayerBreadth.hpp"
#include "metric/LayerDepth.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Hierarchy {
    alm::Database db;
    alm::gdb::QueryResult query;
};

std::unique_ptr<Hierarchy> ladder(int layers)
{
    auto h = std::make_unique<Hierarchy>();
    const alm::Artifact root = h->db.addArtifact("qd_model", u"root");
    std::vector<alm::Artifact> artifacts {root};
    std::vector<alm::Artifact> above {root};
    for (int i = 0; i < layers; ++i) {
        std::vector<alm::Artifact> layer;
        for (int k = 0; k < 2; ++k) {
            layer.push_back(h->db.addArtifact("qd_subsystem", u"s"));
            for (const alm::Artifact& parent : above) {
                h->db.addRelationship(parent, layer.back());
            }
            artifacts.push_back(layer.back());
        }
        above = layer;
    }
    const alm::Artifact leaf = h->db.addArtifact("qd_subsystem", u"leaf");
    for (const alm::Artifact& parent : above) {
        h->db.addRelationship(parent, leaf);
    }
    artifacts.push_back(leaf);
    h->query = alm::gdb::QueryResult(std::move(artifacts), {root}, {leaf}, {});
    return h;
}

// `count` artifacts, each but the root under a random earlier one, one in
// twenty a reference; `count` relationships of kinds 1 and 2, one of them a
// repeat. The leaves are the artifacts without children.
std::unique_ptr<Hierarchy> randomTree(std::size_t count)
{
    auto h = std::make_unique<Hierarchy>();
    std::mt19937 rng(7);
    std::vector<alm::Artifact> artifacts;
    std::vector<alm::Relationship> relationships;
    std::vector<bool> hasChild(count, false);
    artifacts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool reference = i > 0 && rng() % 20 == 0;
        const std::string name = "a" + std::to_string(i);
        artifacts.push_back(h->db.addArtifact(reference ? "qd_subsystem_reference" : "qd_subsystem",
                                              std::u16string(name.begin(), name.end())));
        if (i > 0) {
            const std::size_t parent = std::uniform_int_distribution<std::size_t>(0, i - 1)(rng);
            relationships.push_back(h->db.addRelationship(artifacts[parent], artifacts[i], 1 + rng() % 2));
            hasChild[parent] = true;
        }
    }
    relationships.push_back(h->db.addRelationship(artifacts[0], artifacts[1], 2));
    std::vector<alm::Item> leaves;
    for (std::size_t i = 0; i < count; ++i) {
        if (!hasChild[i]) {
            leaves.emplace_back(artifacts[i]);
        }
    }
    h->query = alm::gdb::QueryResult(artifacts, {artifacts[0]}, std::move(leaves), std::move(relationships));
    return h;
}

void layerDepthLadder(benchmark::State& state)
{
    const auto h = ladder(static_cast<int>(state.range(0)));
    metric::LayerDepth depth;
    const auto factory = std::make_shared<metric::data::InMemoryResultFactory>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(depth.algorithm(factory, h->query));
    }
}
BENCHMARK(layerDepthLadder)->DenseRange(5, 20, 5)->Arg(40)->Arg(60)->Unit(benchmark::kMicrosecond);

// The exhaustive walk and the choice of the longest path, for the one leaf.
void layerDepthLadderReferenceWalk(benchmark::State& state)
{
    const auto h = ladder(static_cast<int>(state.range(0)));
    const alm::Artifact root = alm::Artifact::cast(h->query.getRootItems().front());
    const alm::Artifact leaf = alm::Artifact::cast(h->query.getLeafItems().front());
    for (auto _ : state) {
        const metric::ArtifactSet allowed(h->query.getArtifacts().begin(), h->query.getArtifacts().end());
        benchmark::DoNotOptimize(metric::firstLongestPath(metric::findPathsToRoot(root, leaf, allowed)));
    }
}
BENCHMARK(layerDepthLadderReferenceWalk)->DenseRange(5, 20, 5)->Unit(benchmark::kMicrosecond);

void layerDepthRandomTree(benchmark::State& state)
{
    const auto h = randomTree(static_cast<std::size_t>(state.range(0)));
    metric::LayerDepth depth;
    const auto factory = std::make_shared<metric::data::InMemoryResultFactory>();
    for (auto _ : state) {
        std::vector<metric::data::Result> results = depth.algorithm(factory, h->query);
        state.PauseTiming(); // the results are the host's from here on
        results = {};
        state.ResumeTiming();
    }
}
BENCHMARK(layerDepthRandomTree)->Arg(100000)->Unit(benchmark::kMillisecond);

void layerBreadthRandomTree(benchmark::State& state)
{
    const auto h = randomTree(static_cast<std::size_t>(state.range(0)));
    metric::LayerBreadth breadth;
    const auto factory = std::make_shared<metric::data::InMemoryResultFactory>();
    for (auto _ : state) {
        std::vector<metric::data::Result> results = breadth.algorithm(factory, h->query);
        state.PauseTiming(); // the results are the host's from here on
        results = {};
        state.ResumeTiming();
    }
}
BENCHMARK(layerBreadthRandomTree)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
