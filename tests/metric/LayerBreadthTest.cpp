// Layer breadth: distinct children one layer down for every artifact that is
// not a reference, from the query's own relationships of kind 1 or 2.

#include "metric/LayerBreadth.hpp"
#include "host/alm/Relationship.hpp"
#include "host/metric/data/ResultFactory.hpp"
#include "metric/Hierarchy.hpp"
#include "support/GraphBuilder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qdtest::GraphBuilder;
using Names = std::vector<std::string>;

// A result as its artifact, its children in name order (the metric leaves
// their order open) and its value.
struct Reported {
    std::string artifact;
    Names children;
    // Kept apart from the children so that a value that disagrees with the number of children
    // listed shows up as a difference.
    std::uint64_t value;

    friend bool operator==(const Reported& a, const Reported& b)
    {
        return a.artifact == b.artifact && a.children == b.children && a.value == b.value;
    }
};

// GoogleTest calls this to print a result in a failure message, for example P [ A B ] = 2.
void PrintTo(const Reported& r, std::ostream* os)
{
    *os << r.artifact << " [";
    for (const std::string& n : r.children) {
        *os << ' ' << n;
    }
    *os << " ] = " << r.value;
}

// Used for the metric's results and for the reference scan alike, so both are sorted the same way.
// Repeated children are not removed, so a metric that listed one twice would fail the comparison.
Reported reported(const GraphBuilder& g, const alm::Artifact& artifact, const std::vector<alm::Artifact>& children,
                  std::uint64_t value)
{
    Names names = g.namesOf(children);
    std::sort(names.begin(), names.end());
    return {g.nameOf(artifact), names, value};
}

// Runs the metric and unpacks each result, whose first artifact is the one measured and whose
// others are its children. The order of the results is kept, because the tests compare it.
std::vector<Reported> run(const GraphBuilder& g, const alm::gdb::QueryResult& query)
{
    metric::LayerBreadth breadth;
    std::vector<Reported> out;
    for (const metric::data::Result& r :
         breadth.algorithm(std::make_shared<metric::data::InMemoryResultFactory>(), query)) {
        EXPECT_EQ(r->getAlgorithmID(), u"qdcomp.LayerBreadth");
        EXPECT_EQ(r->getValue()->getType(), metric::data::ValueType::Uint64);
        const std::vector<alm::Artifact>& a = r->getArtifacts();
        EXPECT_FALSE(a.empty());
        // EXPECT_FALSE records a failure but goes on, so this test keeps front and begin() + 1
        // from being used on an empty list.
        if (!a.empty()) {
            out.push_back(reported(g, a.front(), {a.begin() + 1, a.end()}, metric::data::getValue<std::uint64_t>(r)));
        }
    }
    return out;
}

struct BreadthCase {
    const char* why;
    std::function<void(GraphBuilder&)> build;
    std::vector<Reported> expected;
};

std::ostream& operator<<(std::ostream& os, const BreadthCase& c)
{
    return os << c.why;
}

// Adds the artifacts in the order given, which is also the order in which the cases expect their
// results.
void artifacts(GraphBuilder& g, const Names& names)
{
    for (const std::string& n : names) {
        g.artifact(n);
    }
}

const BreadthCase breadthCases[] = {
    {"no relationship: value 0", [](GraphBuilder& g) { artifacts(g, {"A"}); }, {{"A", {}, 0}}},
    {"kinds other than 1 and 2, and unconnected ones, do not count",
     [](GraphBuilder& g) {
         artifacts(g, {"A", "B", "C", "D"});
         // B and C fail by their kind and D, of kind 1, only by the missing connection, so each
         // condition is tested by itself.
         g.edge("A", "B", 0);
         g.edge("A", "C", 3);
         g.edge("A", "D", 1, false);
     },
     {{"A", {}, 0}, {"B", {}, 0}, {"C", {}, 0}, {"D", {}, 0}}},
    {"three relationships to two children count 2; kinds 1 and 2 both count",
     [](GraphBuilder& g) {
         artifacts(g, {"P", "A", "B"});
         g.edge("P", "A", 1);
         g.edge("P", "B", 2);
         // Reaches A a second time with the other counted kind. Children are counted as distinct
         // artifacts over both kinds together, so P stays at 2.
         g.edge("P", "A", 2);
     },
     {{"P", {"A", "B"}, 2}, {"A", {}, 0}, {"B", {}, 0}}},
    {"a reference gets no result but counts as a child",
     [](GraphBuilder& g) {
         g.artifact("P");
         g.ref("X");
         g.artifact("Q");
         g.artifact("C");
         g.edge("P", "X");
         // X has a child but gets no result of its own, and P does not look through X to C: its
         // value is 1, for X alone.
         g.edge("X", "C");
     },
     {{"P", {"X"}, 1}, {"Q", {}, 0}, {"C", {}, 0}}},
    {"children that are not artifacts count once together, as the empty artifact",
     [](GraphBuilder& g) {
         artifacts(g, {"P"});
         g.item("I");
         g.item("J");
         g.edge("P", "I");
         g.edge("P", "J");
     },
     {{"P", {"<empty>"}, 1}}},
    {"a relationship from an item that is not an artifact counts for nobody",
     [](GraphBuilder& g) {
         artifacts(g, {"P", "A"});
         g.item("I");
         g.edge("I", "A");
     },
     {{"P", {}, 0}, {"A", {}, 0}}},
    {"an artifact that is its own child stands twice",
     [](GraphBuilder& g) {
         artifacts(g, {"A", "B"});
         // A leads its own result and appears again among its children. The repeated loop below
         // adds nothing, so the value is 2, for A and B.
         g.edge("A", "A");
         g.edge("A", "B");
         g.edge("A", "A");
     },
     {{"A", {"A", "B"}, 2}, {"B", {}, 0}}},
};

class LayerBreadthCases : public ::testing::TestWithParam<BreadthCase> { };

TEST_P(LayerBreadthCases, Reports)
{
    const BreadthCase& c = GetParam();
    GraphBuilder g;
    c.build(g);
    EXPECT_EQ(run(g, g.query({}, {})), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerBreadthCases, ::testing::ValuesIn(breadthCases));

TEST(LayerBreadth, OnlyTheQueryItselfCounts)
{
    GraphBuilder g;
    artifacts(g, {"P", "A", "B", "C"});
    g.edge("P", "A"); // 0
    g.edge("P", "B"); // 1: not listed by the query
    g.edge("C", "A"); // 2: C is not one of the query's artifacts
    // Positions of relationships in the order they were added: the query gets the first and the
    // third.
    const std::vector<std::size_t> listed = {0, 2};

    EXPECT_TRUE(run(g, alm::gdb::QueryResult()).empty()) << "a query without artifacts";
    // P counts A but not B, whose relationship is not listed. C's relationship is listed, but C
    // has no result to count it in, and being a child adds nothing to A.
    EXPECT_EQ(run(g, g.query({}, {}, {"A", "P", "P"}, &listed)),
              (std::vector<Reported> {{"A", {}, 0}, {"P", {"A"}, 1}, {"P", {"A"}, 1}}))
        << "results follow the query's artifact order, repeats included";
}

TEST(LayerBreadth, AnEmptyArtifactInTheQueryIsAnError)
{
    GraphBuilder g;
    const alm::Artifact a = g.artifact("A");
    // Positions count from 0, so the empty artifact in second place is reported as artifact 1. The
    // valid artifact before it does not save the call: the whole run ends with the exception.
    const alm::gdb::QueryResult query({a, alm::Artifact()}, {}, {}, {});
    metric::LayerBreadth breadth;
    try {
        breadth.algorithm(std::make_shared<metric::data::InMemoryResultFactory>(), query);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "qdcomp.LayerBreadth: artifact 1 of the query is empty");
    }
}

// The metric's steps as written: every relationship scanned for every artifact.
std::vector<Reported> scanPerArtifact(const GraphBuilder& g, const alm::gdb::QueryResult& query)
{
    std::vector<Reported> out;
    for (const alm::Artifact& a : query.getArtifacts()) {
        if (metric::isReferenceArtifact(a)) {
            continue;
        }
        metric::ArtifactSet children;
        for (const alm::Relationship& r : query.getRelationships()) {
            // A source that is not an artifact becomes empty and so cannot equal a, because
            // isReferenceArtifact above would already have thrown for an empty a.
            if (metric::asArtifact(r->getSourceItem()) == a && (r->getKind() == 1 || r->getKind() == 2)
                && r->getIsConnected()) {
                // The set merges repeated children, and all children that are not artifacts become
                // one empty entry, the same counting the cases above expect.
                children.insert(metric::asArtifact(r->getDestinationItem()));
            }
        }
        out.push_back(reported(g, a, {children.begin(), children.end()}, children.size()));
    }
    return out;
}

TEST(LayerBreadth, MatchesAScanPerArtifactOnRandomQueries)
{
    for (std::uint32_t seed = 1; seed <= 500; ++seed) {
        std::mt19937 rng(seed);
        // Gives a number from 0 to n - 1, so n must be at least 1. That holds for each call here,
        // as count is never 0.
        const auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
        GraphBuilder g;
        Names names;
        const std::size_t count = 1 + pick(10);
        for (std::size_t i = 0; i < count; ++i) {
            names.push_back("n" + std::to_string(i));
            if (pick(6) == 0) {
                g.item(names.back());
            } else {
                g.artifact(names.back(), pick(4) == 0 ? "qd_subsystem_reference" : "qd_subsystem");
            }
        }
        // Up to three relationships per item, less one: with 10 items there are 0 to 29.
        const std::size_t edges = pick(3 * count);
        std::vector<std::size_t> listed;
        for (std::size_t i = 0; i < edges; ++i) {
            // Both ends come from the same names, so self loops and repeats occur. The kinds run
            // from 0 to 3, of which 1 and 2 count, and about one relationship in five is
            // unconnected.
            g.edge(names[pick(count)], names[pick(count)], static_cast<std::uint32_t>(pick(4)), pick(5) != 0);
            // About one relationship in six stays in the database but out of the query, so a
            // metric that read the database instead of the query's list would be caught.
            if (pick(6) != 0) {
                listed.push_back(i);
            }
        }
        const alm::gdb::QueryResult query = g.query({}, {}, {}, &listed);
        // Stops at the first difference and names the seed, which is enough to build the same
        // graph again with the same build.
        ASSERT_EQ(run(g, query), scanPerArtifact(g, query)) << "seed " << seed;
    }
}

} // namespace
