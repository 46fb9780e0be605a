// Layer depth and layer breadth on large hierarchies, each beside what it
// costs merely to build the same results through the result factory (the
// floor a metric that returns them cannot go below).
//
// The ladder has N layers of two artifacts, each a child of both artifacts of
// the layer above, so the leaf below the last layer has 2^N paths to the
// root. The diamonds are N diamonds one below the other with a cycle of two
// artifacts at the bottom one; the chains have N levels, with or without a
// back edge near the root.

#include "host/alm/Database.hpp"
#include "host/alm/gdb/QueryResult.hpp"
#include "host/metric/data/ResultFactory.hpp"
#include "host/metric/data/Uint64Value.hpp"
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

std::u16string addressOf(const std::string& name)
{
    return std::u16string(name.begin(), name.end());
}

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

// `count` diamonds: each joint has two children that are both parents of the
// next joint. Below the last joint J hangs C, which is also J's parent. The
// leaf is J, 2 * count + 1 layers deep.
std::unique_ptr<Hierarchy> diamondsWithCycle(int count)
{
    auto h = std::make_unique<Hierarchy>();
    alm::Artifact joint = h->db.addArtifact("qd_model", u"j0");
    std::vector<alm::Artifact> artifacts {joint};
    const alm::Artifact root = joint;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        const alm::Artifact a = h->db.addArtifact("qd_subsystem", addressOf("a" + n));
        const alm::Artifact b = h->db.addArtifact("qd_subsystem", addressOf("b" + n));
        const alm::Artifact next = h->db.addArtifact("qd_subsystem", addressOf("j" + n));
        for (const alm::Artifact& middle : {a, b}) {
            h->db.addRelationship(joint, middle);
            h->db.addRelationship(middle, next);
        }
        artifacts.insert(artifacts.end(), {a, b, next});
        joint = next;
    }
    const alm::Artifact c = h->db.addArtifact("qd_subsystem", u"c");
    h->db.addRelationship(joint, c);
    h->db.addRelationship(c, joint);
    artifacts.push_back(c);
    h->query = alm::gdb::QueryResult(std::move(artifacts), {root}, {joint}, {});
    return h;
}

// `levels` artifacts one below the other, the last the leaf; with a back
// edge, the second is also the parent of the first.
std::unique_ptr<Hierarchy> chain(std::size_t levels, bool backEdge)
{
    auto h = std::make_unique<Hierarchy>();
    std::vector<alm::Artifact> artifacts;
    artifacts.reserve(levels);
    for (std::size_t i = 0; i < levels; ++i) {
        artifacts.push_back(h->db.addArtifact("qd_subsystem", addressOf("a" + std::to_string(i))));
        if (i > 0) {
            h->db.addRelationship(artifacts[i - 1], artifacts[i]);
        }
    }
    if (backEdge) {
        h->db.addRelationship(artifacts[1], artifacts[0]);
    }
    const alm::Artifact root = artifacts.front();
    const alm::Artifact leaf = artifacts.back();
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
        artifacts.push_back(h->db.addArtifact(reference ? "qd_subsystem_reference" : "qd_subsystem",
                                              addressOf("a" + std::to_string(i))));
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

// Runs `metric` on `h` in every iteration; the results are released outside
// the timing, as they are the host's once returned. Reports the number of
// results and the value of the first.
void runMetric(benchmark::State& state, metric::GraphMetric& metric, const Hierarchy& h)
{
    const auto factory = std::make_shared<metric::data::InMemoryResultFactory>();
    std::size_t count = 0;
    std::uint64_t first = 0;
    for (auto _ : state) {
        std::vector<metric::data::Result> results = metric.algorithm(factory, h.query);
        state.PauseTiming();
        count = results.size();
        first = results.empty() ? 0 : metric::data::getValue<std::uint64_t>(results.front());
        results = {};
        state.ResumeTiming();
    }
    state.counters["results"] = static_cast<double>(count);
    state.counters["first"] = static_cast<double>(first);
}

// Builds, in every iteration, the results `metric` gives on `h` (their
// artifacts and values taken from one run beforehand) through the result
// factory, as the metric must.
void buildResults(benchmark::State& state, metric::GraphMetric& metric, const Hierarchy& h)
{
    const auto factory = std::make_shared<metric::data::InMemoryResultFactory>();
    std::vector<std::pair<std::vector<alm::Artifact>, std::uint64_t>> rows;
    for (const metric::data::Result& r : metric.algorithm(factory, h.query)) {
        rows.emplace_back(r->getArtifacts(), metric::data::getValue<std::uint64_t>(r));
    }
    const std::u16string id = metric.getID();
    for (auto _ : state) {
        std::vector<metric::data::Result> results;
        for (const auto& [artifacts, value] : rows) {
            metric::data::Result result = factory->createResult(id, artifacts, metric::data::ValueType::Uint64);
            metric::data::Uint64Value(result->getValue())->setValue(value);
            results.push_back(std::move(result));
        }
        state.PauseTiming();
        results = {};
        state.ResumeTiming();
    }
    state.counters["results"] = static_cast<double>(rows.size());
}

void layerDepthLadder(benchmark::State& state)
{
    const auto h = ladder(static_cast<int>(state.range(0)));
    metric::LayerDepth depth;
    runMetric(state, depth, *h);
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

void layerDepthDiamondsWithCycle(benchmark::State& state)
{
    const auto h = diamondsWithCycle(static_cast<int>(state.range(0)));
    metric::LayerDepth depth;
    runMetric(state, depth, *h);
}
BENCHMARK(layerDepthDiamondsWithCycle)->Arg(23)->Arg(24)->Arg(60)->Unit(benchmark::kMicrosecond);

void layerDepthChain(benchmark::State& state)
{
    const auto h = chain(static_cast<std::size_t>(state.range(0)), false);
    metric::LayerDepth depth;
    runMetric(state, depth, *h);
}
BENCHMARK(layerDepthChain)->Arg(100000)->Unit(benchmark::kMillisecond);

void layerDepthChainWithBackEdge(benchmark::State& state)
{
    const auto h = chain(static_cast<std::size_t>(state.range(0)), true);
    metric::LayerDepth depth;
    runMetric(state, depth, *h);
}
BENCHMARK(layerDepthChainWithBackEdge)->Arg(100000)->Unit(benchmark::kMillisecond);

void layerDepthRandomTree(benchmark::State& state)
{
    const auto h = randomTree(static_cast<std::size_t>(state.range(0)));
    metric::LayerDepth depth;
    runMetric(state, depth, *h);
}
BENCHMARK(layerDepthRandomTree)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void layerDepthRandomTreeResultsOnly(benchmark::State& state)
{
    const auto h = randomTree(static_cast<std::size_t>(state.range(0)));
    metric::LayerDepth depth;
    buildResults(state, depth, *h);
}
BENCHMARK(layerDepthRandomTreeResultsOnly)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void layerBreadthRandomTree(benchmark::State& state)
{
    const auto h = randomTree(static_cast<std::size_t>(state.range(0)));
    metric::LayerBreadth breadth;
    runMetric(state, breadth, *h);
}
BENCHMARK(layerBreadthRandomTree)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void layerBreadthRandomTreeResultsOnly(benchmark::State& state)
{
    const auto h = randomTree(static_cast<std::size_t>(state.range(0)));
    metric::LayerBreadth breadth;
    buildResults(state, breadth, *h);
}
BENCHMARK(layerBreadthRandomTreeResultsOnly)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
