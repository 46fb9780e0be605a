// Layer depth against the exhaustive walk: on seeded random query results,
// with diamonds, cycles and addresses whose keys collide, the metric and the
// longest-path finder behind it give exactly what a depth computed directly
// from findPathsToRoot gives.

#include "host/metric/data/ResultFactory.hpp"
#include "metric/Hierarchy.hpp"
#include "metric/LayerDepth.hpp"
#include "metric/LongestPathFinder.hpp"
#include "support/GraphBuilder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using qdtest::GraphBuilder;

struct Depth {
    std::vector<alm::Artifact> artifacts;
    std::uint64_t value;

    friend bool operator==(const Depth& a, const Depth& b) { return a.artifacts == b.artifacts && a.value == b.value; }
};

// The metric's steps written out over the exhaustive walk, with the same
// choices for what they leave open: no root, no path or an empty chain give
// nothing; chains are sorted by key, equal keys in leaf order, and a chain
// is dropped when another begins with it or an earlier one equals it.
std::vector<Depth> depthFromAllPaths(const alm::gdb::QueryResult& query)
{
    std::vector<Depth> out;
    if (query.getRootItems().empty()) {
        return out;
    }
    const alm::Artifact root = metric::asArtifact(query.getRootItems().front());
    const metric::ArtifactSet allowed(query.getArtifacts().begin(), query.getArtifacts().end());
    std::vector<std::pair<std::u16string, std::vector<alm::Artifact>>> chains;
    for (const alm::Item& leaf : query.getLeafItems()) {
        const std::vector<metric::ArtifactPath> paths
            = metric::findPathsToRoot(root, metric::asArtifact(leaf), allowed);
        if (paths.empty()) {
            continue;
        }
        std::size_t best = 0;
        for (std::size_t i = 1; i < paths.size(); ++i) {
            if (paths[i].size() > paths[best].size()) {
                best = i;
            }
        }
        std::vector<alm::Artifact> chain;
        for (auto it = paths[best].rbegin(); it != paths[best].rend(); ++it) {
            if (!metric::isReferenceArtifact(*it)) {
                chain.push_back(*it);
            }
        }
        if (chain.empty()) {
            continue;
        }
        std::u16string key;
        for (const alm::Artifact& a : chain) {
            key += a->getAddress() + u"/";
        }
        chains.emplace_back(std::move(key), std::move(chain));
    }
    std::stable_sort(chains.begin(), chains.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const std::vector<alm::Artifact>& chain = chains[i].second;
        bool dropped = false;
        for (std::size_t j = 0; j < chains.size() && !dropped; ++j) {
            const std::vector<alm::Artifact>& other = chains[j].second;
            const bool begins = chain.size() <= other.size() && std::equal(chain.begin(), chain.end(), other.begin());
            dropped = j != i && begins && (chain.size() < other.size() || j < i);
        }
        if (dropped) {
            continue;
        }
        std::vector<alm::Artifact> artifacts {chain.back()};
        artifacts.insert(artifacts.end(), chain.begin(), chain.end() - 1);
        out.push_back({artifacts, chain.size()});
    }
    return out;
}

std::vector<Depth> depthFromMetric(const alm::gdb::QueryResult& query)
{
    metric::LayerDepth depth;
    std::vector<Depth> out;
    for (const metric::data::Result& r :
         depth.algorithm(std::make_shared<metric::data::InMemoryResultFactory>(), query)) {
        out.push_back({r->getArtifacts(), metric::data::getValue<std::uint64_t>(r)});
    }
    return out;
}

std::string describe(const GraphBuilder& g, const std::vector<Depth>& depths)
{
    std::string s;
    for (const Depth& d : depths) {
        s += "[";
        for (const alm::Artifact& a : d.artifacts) {
            const std::u16string& address = a->getAddress();
            s += " " + g.nameOf(a) + "@" + std::string(address.begin(), address.end());
        }
        s += " ] = " + std::to_string(d.value) + "\n";
    }
    return s;
}

// A random hierarchy: mostly parents before children (trees, diamonds,
// shared sub-hierarchies), with references, items that are not artifacts,
// back edges, cycles through several artifacts, self loops, references that
// are each other's parents, unconnected relationships and other kinds, in a
// random database order. Addresses are unique names or, in some models,
// taken from a few texts with "/" and repeats, so that keys collide.
struct RandomQuery {
    GraphBuilder graph;
    alm::gdb::QueryResult query;
    std::vector<std::string> names;
    bool collide = false; // the addresses come from a few texts
};

// The random draws of one generated query.
struct Dice {
    std::mt19937 rng;
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }
    bool chance(std::size_t percent) { return pick(100) < percent; }
};

// The query's `count` items; the indices of the references among them.
std::vector<std::size_t> addItems(Dice& dice, RandomQuery& out, std::size_t count)
{
    GraphBuilder& g = out.graph;
    std::vector<std::string>& names = out.names;
    const bool collide = out.collide;
    const std::u16string addresses[] = {u"a", u"b", u"a/b", u"", u"b/", u"/a", u"ab"};
    std::vector<std::size_t> references;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back("n" + std::to_string(i));
        const std::u16string address = collide ? addresses[dice.pick(std::size(addresses))]
                                               : std::u16string(names.back().begin(), names.back().end());
        if (i > 0 && dice.chance(8)) {
            g.item(names.back());
        } else if (dice.chance(25)) {
            g.artifactAt(names.back(), address, dice.chance(50) ? "qd_ref" : "qd_model_reference");
            references.push_back(i);
        } else {
            g.artifactAt(names.back(), address);
        }
    }
    return references;
}

// The relationships among the items, each child with up to `maxParents`
// parents before it and then the edges that close cycles.
void addEdges(Dice& dice, RandomQuery& out, std::size_t maxParents, const std::vector<std::size_t>& references)
{
    GraphBuilder& g = out.graph;
    const std::vector<std::string>& names = out.names;
    const std::size_t count = names.size();
    struct Edge {
        std::size_t parent;
        std::size_t child;
        std::uint32_t kind;
        bool connected;
    };
    std::vector<Edge> edges;
    const auto add = [&](std::size_t parent, std::size_t child) {
        edges.push_back(
            {parent, child, dice.chance(85) ? 1U : static_cast<std::uint32_t>(dice.pick(6)), !dice.chance(8)});
    };
    for (std::size_t child = 1; child < count; ++child) {
        const std::size_t parents = 1 + dice.pick(maxParents);
        for (std::size_t k = 0; k < parents; ++k) {
            add(dice.pick(child), child);
        }
    }
    const std::size_t extra = dice.pick(4);
    for (std::size_t k = 0; k < extra; ++k) {
        add(dice.pick(count), dice.pick(count)); // back edges and self loops among them
    }
    if (dice.chance(25)) {
        // Children that are also parents of their parents: cycles of two.
        const std::size_t pairs = edges.size();
        for (std::size_t k = 0; k < pairs; ++k) {
            if (dice.chance(30)) {
                add(edges[k].child, edges[k].parent);
            }
        }
    }
    if (references.size() >= 2 && dice.chance(30)) {
        const std::size_t a = references[dice.pick(references.size())];
        const std::size_t b = references[dice.pick(references.size())];
        add(a, b);
        add(b, a);
    }
    if (!references.empty() && dice.chance(15)) {
        const std::size_t r = references[dice.pick(references.size())];
        add(r, r);
    }
    std::shuffle(edges.begin(), edges.end(), dice.rng);
    for (const Edge& e : edges) {
        g.edge(names[e.parent], names[e.child], e.kind, e.connected);
    }
}

void generate(std::uint32_t seed, RandomQuery& out)
{
    Dice dice {std::mt19937(seed)};
    GraphBuilder& g = out.graph;
    const std::vector<std::string>& names = out.names;

    const std::size_t count = 2 + dice.pick(12);
    const std::size_t maxParents = 1 + dice.pick(3); // 1: a tree
    out.collide = dice.chance(30);
    const std::vector<std::size_t> references = addItems(dice, out, count);
    addEdges(dice, out, maxParents, references);

    std::vector<alm::Artifact> artifacts;
    for (std::size_t i = 0; i < count; ++i) {
        const alm::Artifact a = alm::Artifact::cast(g.itemOf(names[i]));
        if (!a.isEmpty() && !dice.chance(8)) {
            artifacts.push_back(a);
        }
    }
    std::vector<alm::Item> roots;
    if (!dice.chance(3)) {
        roots.push_back(g.itemOf(dice.chance(85) ? names[0] : names[dice.pick(count)]));
        if (dice.chance(20)) {
            roots.push_back(g.itemOf(names[dice.pick(count)]));
        }
    }
    std::vector<alm::Item> leaves;
    const std::size_t leafCount = dice.pick(count + 2);
    for (std::size_t k = 0; k < leafCount; ++k) {
        const std::size_t deep = count - 1 - dice.pick(std::min<std::size_t>(count, 4));
        leaves.push_back(g.itemOf(names[dice.chance(60) ? deep : dice.pick(count)]));
    }
    // Layer depth reads no relationship list of the query.
    out.query = alm::gdb::QueryResult(std::move(artifacts), std::move(roots), std::move(leaves), {});
}

TEST(LayerDepthDifferential, MatchesTheExhaustiveWalk)
{
    constexpr std::uint32_t seeds = 4000;
    std::size_t cyclic = 0;
    std::size_t colliding = 0;
    std::size_t reported = 0;
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        RandomQuery q;
        generate(seed, q);
        const std::vector<Depth> expected = depthFromAllPaths(q.query);
        const std::vector<Depth> actual = depthFromMetric(q.query);
        ASSERT_TRUE(actual == expected) << "seed " << seed << "\nmetric:\n"
                                        << describe(q.graph, actual) << "exhaustive walk:\n"
                                        << describe(q.graph, expected);
        reported += actual.size();

        // Every item as a start, not only the leaves the query names.
        if (q.query.getRootItems().empty()) {
            continue;
        }
        const alm::Artifact root = metric::asArtifact(q.query.getRootItems().front());
        const std::vector<alm::Artifact>& artifacts = q.query.getArtifacts();
        const metric::ArtifactSet allowed(artifacts.begin(), artifacts.end());
        metric::LongestPathFinder finder(root, artifacts);
        bool onCycle = false;
        for (const std::string& name : q.names) {
            const alm::Artifact start = metric::asArtifact(q.graph.itemOf(name));
            ASSERT_EQ(q.graph.namesOf(finder.find(start)),
                      q.graph.namesOf(metric::firstLongestPath(metric::findPathsToRoot(root, start, allowed))))
                << "seed " << seed << ", start " << name;
            std::vector<metric::LongestPathFinder::Node> nodes;
            finder.findNodes(start, nodes);
            for (const metric::LongestPathFinder::Node n : nodes) {
                onCycle = onCycle || finder.isOnCycle(n);
            }
        }
        cyclic += onCycle ? 1 : 0;
        colliding += q.collide && actual.size() > 1 ? 1 : 0;
    }
    // The generator must keep producing every kind of hierarchy.
    EXPECT_GT(cyclic, seeds / 10);
    EXPECT_GT(colliding, seeds / 20);
    EXPECT_GT(reported, seeds);
}

} // namespace
