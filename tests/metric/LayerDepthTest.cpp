// Layer depth: chains from the root to each leaf, their order, the dropping of
// contained chains, and what an unusual query gives.

#include "metric/LayerDepth.hpp"
#include "host/metric/data/ResultFactory.hpp"
#include "support/GraphBuilder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qdtest::GraphBuilder;
using Names = std::vector<std::string>;

// A result as names of its artifacts and its value.
struct Reported {
    // Leaf first, then the chain from the root down to the leaf's parent: B below M, A and N reads
    // B, M, A, N. The order takes part in the comparison.
    Names artifacts;
    // In every expected row this equals the number of names in artifacts.
    std::uint64_t value;

    friend bool operator==(const Reported& a, const Reported& b)
    {
        return a.artifacts == b.artifacts && a.value == b.value;
    }
};

// GoogleTest finds this overload by argument-dependent lookup, so a failed comparison prints rows
// such as [ D M ] = 2 and not raw bytes.
void PrintTo(const Reported& r, std::ostream* os)
{
    *os << '[';
    for (const std::string& n : r.artifacts) {
        *os << ' ' << n;
    }
    *os << " ] = " << r.value;
}

// Measures with a new metric and a new factory on each call, so no state carries over between
// calls. Rows keep the order in which the metric returns them, which lets a plain vector
// comparison check the sorting as well. The builder must be the one the query came from, since it
// turns the artifacts back into names.
std::vector<Reported> run(const GraphBuilder& g, const alm::gdb::QueryResult& query)
{
    metric::LayerDepth depth;
    const auto factory = std::make_shared<metric::data::InMemoryResultFactory>();
    std::vector<Reported> out;
    for (const metric::data::Result& r : depth.algorithm(factory, query)) {
        // EXPECT and not ASSERT: a fatal GoogleTest assertion returns without a value, which does
        // not compile in a function that returns a vector.
        EXPECT_EQ(r->getAlgorithmID(), u"qdcomp.LayerDepth");
        EXPECT_EQ(r->getValue()->getType(), metric::data::ValueType::Uint64);
        out.push_back({g.namesOf(r->getArtifacts()), metric::data::getValue<std::uint64_t>(r)});
    }
    return out;
}

// M has the children A and D; A has E and X; X is a reference with the child
// N; N has the child B.
void workedExample(GraphBuilder& g)
{
    for (const char* n : {"M", "A", "D", "E"}) {
        g.artifact(n);
    }
    // X lies between A and N but adds no layer, so B is reported with 4 and not 5.
    g.ref("X");
    g.artifact("N");
    g.artifact("B");
    g.edge("M", "A");
    g.edge("M", "D");
    g.edge("A", "E");
    g.edge("A", "X");
    g.edge("X", "N");
    g.edge("N", "B");
}

TEST(LayerDepth, WorkedExample)
{
    GraphBuilder g;
    workedExample(g);
    // The rows follow the chain keys downwards, M/D/, then M/A/N/B/, then M/A/E/, and not the
    // query's leaf order E, B, D.
    const std::vector<Reported> expected = {{{"D", "M"}, 2}, {{"B", "M", "A", "N"}, 4}, {{"E", "M", "A"}, 3}};
    EXPECT_EQ(run(g, g.query({"M"}, {"E", "B", "D"})), expected);

    // A reference leaf Y under A: its chain [M, A] is contained in M/A/E/.
    g.ref("Y");
    g.edge("A", "Y");
    // Y adds no layer of its own, so its chain has the key M/A/, with which M/A/E/ begins. The
    // expected rows therefore stay as they were.
    EXPECT_EQ(run(g, g.query({"M"}, {"E", "B", "D", "Y"})), expected);
}

// One row of a case table: build fills an empty graph, roots and leaves name the query's items in
// their order, and expected lists the rows in the order the metric must return them.
struct DepthCase {
    const char* why;
    std::function<void(GraphBuilder&)> build;
    Names roots;
    Names leaves;
    std::vector<Reported> expected;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its sentence and
// not the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const DepthCase& c)
{
    return os << c.why;
}

// Links each name to the one after it, parent to child. It creates no nodes, and a list of one
// name adds no edge. A name may come back in the list, which closes a cycle.
void chain(GraphBuilder& g, const Names& names)
{
    for (std::size_t i = 1; i < names.size(); ++i) {
        g.edge(names[i - 1], names[i]);
    }
}

void artifacts(GraphBuilder& g, const Names& names)
{
    for (const std::string& n : names) {
        g.artifact(n);
    }
}

// Every row starts from an empty graph, so the same short names can be used again from row to row.
const DepthCase depthCases[] = {
    {"no leaf items", [](GraphBuilder& g) { artifacts(g, {"R"}); }, {"R"}, {}, {}},
    {"the root is the only leaf", [](GraphBuilder& g) { artifacts(g, {"R"}); }, {"R"}, {"R"}, {{{"R"}, 1}}},
    {"the same leaf twice gives one result",
     [](GraphBuilder& g) {
         artifacts(g, {"R", "L"});
         chain(g, {"R", "L"});
     },
     {"R"},
     {"L", "L"},
     {{{"L", "R"}, 2}}},
    {"a reference leaf whose chain equals its parent's",
     [](GraphBuilder& g) {
         artifacts(g, {"R", "P"});
         g.ref("X");
         // The chain of X is R, P because a reference adds no layer, and the chain of P is the
         // same. One row remains, and it names P, not X.
         chain(g, {"R", "P", "X"});
     },
     {"R"},
     {"X", "P"},
     {{{"P", "R"}, 2}}},
    {"a reference leaf's chain is dropped when another continues below it",
     [](GraphBuilder& g) {
         artifacts(g, {"R", "P", "C"});
         g.ref("X");
         chain(g, {"R", "P", "X"});
         // X gives R, P and C gives R, P, C. The first is the beginning of the second, so the row
         // for C is the only one left.
         chain(g, {"P", "C"});
     },
     {"R"},
     {"X", "C"},
     {{{"C", "R", "P"}, 3}}},
    {"two ways of different length: the longer one counts",
     [](GraphBuilder& g) {
         artifacts(g, {"R", "A", "B", "L"});
         chain(g, {"R", "A", "B", "L"});
         // The direct edge would give 2 layers; the way through A and B gives 4, and that is the
         // value expected.
         g.edge("R", "L");
     },
     {"R"},
     {"L"},
     {{{"L", "R", "A", "B"}, 4}}},
    {"two ways of equal length: the one the walk lists first",
     [](GraphBuilder& g) {
         artifacts(g, {"R", "A", "B", "L"});
         chain(g, {"R", "B", "L"});
         // Both ways have 3 layers. The row names A, the way linked last, so the order of these
         // two calls is part of the case.
         chain(g, {"R", "A", "L"});
     },
     {"R"},
     {"L"},
     {{{"L", "R", "A"}, 3}}},
    {"a reference on the way is not a layer",
     [](GraphBuilder& g) {
         g.artifact("M");
         g.ref("X");
         g.artifact("N");
         // M, X, N has three nodes but two layers.
         chain(g, {"M", "X", "N"});
     },
     {"M"},
     {"N"},
     {{{"N", "M"}, 2}}},
    {"a reference root is not a layer",
     [](GraphBuilder& g) {
         g.ref("M");
         artifacts(g, {"A", "B"});
         // The reference M starts the walk but is left out of the row, so the chain begins with A
         // and the value is 2.
         chain(g, {"M", "A", "B"});
     },
     {"M"},
     {"B"},
     {{{"B", "A"}, 2}}},
    {"only the first root item counts: a leaf under another root gives nothing",
     [](GraphBuilder& g) {
         artifacts(g, {"R", "S", "A", "B"});
         chain(g, {"R", "A"});
         // B hangs under S alone. S is the second root item and is not walked from, so B is not
         // reached.
         chain(g, {"S", "B"});
     },
     {"R", "S"},
     {"A", "B"},
     {{{"A", "R"}, 2}}},
    {"no root item: no results",
     [](GraphBuilder& g) {
         artifacts(g, {"R", "A"});
         chain(g, {"R", "A"});
     },
     {},
     {"A"},
     {}},
    {"a root item that is not an artifact: no results",
     [](GraphBuilder& g) {
         g.item("I");
         artifacts(g, {"A"});
         g.edge("I", "A");
     },
     {"I"},
     {"A", "I"},
     {}},
    {"a leaf item that is not an artifact gives nothing",
     [](GraphBuilder& g) {
         artifacts(g, {"R", "A"});
         g.item("I");
         chain(g, {"R", "A", "I"});
     },
     {"R"},
     {"I", "A"},
     {{{"A", "R"}, 2}}},
    {"a reference root that is its own leaf leaves an empty chain: nothing",
     [](GraphBuilder& g) { g.ref("M"); },
     {"M"},
     {"M"},
     {}},
    {"a leaf above a cycle is measured by the exhaustive walk",
     [](GraphBuilder& g) {
         artifacts(g, {"R", "A", "B", "L"});
         chain(g, {"R", "A", "B", "L"});
         // Closes the cycle A, B, A above L. The expected 4 counts R, A, B and L once each, so
         // going round the cycle must not lengthen the chain.
         g.edge("B", "A");
     },
     {"R"},
     {"L"},
     {{{"L", "R", "A", "B"}, 4}}},
    {"a reference-only cycle ends the walk",
     [](GraphBuilder& g) {
         artifacts(g, {"R", "A", "L"});
         g.ref("X");
         g.ref("Y");
         // The repeated X yields the edges X to Y, Y to X and X to L, so the way to L leads
         // through a cycle made of references alone.
         chain(g, {"R", "A", "X", "Y", "X", "L"});
         // A self-loop on top of it. Since references add no layer, neither cycle changes the
         // value: R, A and L make 3.
         g.edge("X", "X");
     },
     {"R"},
     {"L"},
     {{{"L", "R", "A"}, 3}}},
};

// One fixture for both tables, depthCases and keyCases; each is attached by its own instantiation
// under its own prefix.
class LayerDepthCases : public ::testing::TestWithParam<DepthCase> { };

TEST_P(LayerDepthCases, Reports)
{
    const DepthCase& c = GetParam();
    GraphBuilder g;
    c.build(g);
    // The query is made from names, so it has to come after the build step that creates them.
    EXPECT_EQ(run(g, g.query(c.roots, c.leaves)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerDepthCases, ::testing::ValuesIn(depthCases));

TEST(LayerDepth, OnlyTheQueryArtifactsArePassedThrough)
{
    GraphBuilder g;
    artifacts(g, {"R", "A", "B", "L"});
    chain(g, {"R", "A", "B", "L"});
    g.edge("R", "L");
    // The third list names the artifacts the walk may pass through. Without A and B the long way
    // is closed, and the direct edge leaves 2 layers.
    EXPECT_EQ(run(g, g.query({"R"}, {"L"}, {"R", "L"})), (std::vector<Reported> {{{"L", "R"}, 2}}));
    EXPECT_EQ(run(g, g.query({"R"}, {"L"}, {"R", "A", "B"})), (std::vector<Reported> {{{"L", "R", "A", "B"}, 4}}))
        << "the leaf itself need not be one";
}

// Keys join addresses with "/", so they can collide; a chain is dropped only
// when another chain begins with its very artifacts.
const DepthCase keyCases[] = {
    {"a key inside an unrelated key: both leaves get their row",
     [](GraphBuilder& g) {
         g.artifact("R");
         g.artifact("A");
         g.artifactAt("B", u"B/R");
         g.artifactAt("C", u"A");
         chain(g, {"R", "A"});
         // The keys are R/A/ and R/B/R/A/. The first occurs inside the second from its fifth
         // character on, but the second does not begin with it, so both rows stay.
         chain(g, {"R", "B", "C"});
     },
     {"R"},
     {"A", "C"},
     {{{"C", "R", "B"}, 3}, {{"A", "R"}, 2}}},
    {"equal keys of different chains: both, in leaf order",
     [](GraphBuilder& g) {
         artifacts(g, {"M", "A", "x"});
         g.artifactAt("Ax", u"A/x");
         chain(g, {"M", "A", "x"});
         // Both keys read M/A/x/, once from three artifacts and once from two. Equal text must not
         // merge them, and the tie is settled by the leaf order Ax, x.
         chain(g, {"M", "Ax"});
     },
     {"M"},
     {"Ax", "x"},
     {{{"Ax", "M"}, 2}, {{"x", "M", "A"}, 3}}},
    {"two artifacts with one address: both",
     [](GraphBuilder& g) {
         g.artifact("M");
         g.artifactAt("A1", u"A");
         g.artifactAt("A2", u"A");
         chain(g, {"M", "A1"});
         // Both keys are M/A/, and only the identity of the artifacts tells the chains apart.
         chain(g, {"M", "A2"});
     },
     {"M"},
     {"A1", "A2"},
     {{{"A1", "M"}, 2}, {{"A2", "M"}, 2}}},
    {"a key that occurs in the last kept key but is not its beginning",
     [](GraphBuilder& g) {
         g.artifact("M");
         g.artifactAt("ZM", u"Z/M");
         g.artifactAt("E", u"");
         g.artifact("B");
         g.artifactAt("Q", u"");
         chain(g, {"M", "ZM", "E"});
         chain(g, {"M", "B"});
         // The keys are M/Z/M//, M/B/ and M//, the empty addresses leaving two slashes in a row.
         // M// is found at the end of the first key but not at its start, so Q keeps its row.
         chain(g, {"M", "Q"});
     },
     {"M"},
     {"Q", "B", "E"},
     {{{"E", "M", "ZM"}, 3}, {{"B", "M"}, 2}, {{"Q", "M"}, 2}}},
    {"the beginning of a kept chain that is not the last kept one is dropped",
     [](GraphBuilder& g) {
         artifacts(g, {"M", "A", "E"});
         g.artifactAt("AB", u"A/B");
         chain(g, {"M", "A", "E"});
         // Downwards the keys are M/A/E/, M/A/B/ and M/A/. The neighbour of M/A/ is the chain M,
         // AB, which does not begin with the artifacts M, A. The match is one row further up, so a
         // comparison with the last kept chain alone would leave A in.
         chain(g, {"M", "AB"});
     },
     {"M"},
     {"A", "AB", "E"},
     {{{"E", "M", "A"}, 3}, {{"AB", "M"}, 2}}},
    {"siblings whose addresses begin one another: the whole keys order the chains",
     [](GraphBuilder& g) {
         g.artifact("M");
         g.artifactAt("X", u"A");
         g.artifactAt("Y", u"A/B");
         g.artifactAt("Z", u"C");
         chain(g, {"M", "X", "Z"});
         // The keys are M/A/C/ and M/A/B/, so Z comes first. Sorting address by address would put
         // Y first, because A/B is above A.
         chain(g, {"M", "Y"});
     },
     {"M"},
     {"Y", "Z"},
     {{{"Z", "M", "X"}, 3}, {{"Y", "M"}, 2}}},
    {"under a reference root a key inside another is not its beginning",
     [](GraphBuilder& g) {
         g.ref("R");
         g.artifact("A");
         g.artifact("BA");
         g.artifact("x");
         chain(g, {"R", "A"});
         // The root adds nothing to the keys, which are A/ and BA/x/. A/ occurs in the second from
         // its second character on, so it is no beginning and A keeps its row with the value 1.
         chain(g, {"R", "BA", "x"});
     },
     {"R"},
     {"A", "x"},
     {{{"x", "BA"}, 2}, {{"A"}, 1}}},
};

// GoogleTest needs a prefix here that differs from the one of the first instantiation of this
// suite.
INSTANTIATE_TEST_SUITE_P(Keys, LayerDepthCases, ::testing::ValuesIn(keyCases));

TEST(LayerDepth, KeysCompareAsJoinedTextNotAddressByAddress)
{
    // Keys: M/A/x/ (twice: M, A, x and M, "A/x"), M/A!/ and M/A\uFF01/. Address
    // by address, A sorts below A!; as text "/" is above "!", and a code unit
    // above 0x7FFF is above "/". The chains with equal keys are different
    // chains: both are reported, in leaf order.
    GraphBuilder g;
    artifacts(g, {"M", "A", "x"});
    g.artifactAt("Ax", u"A/x");
    g.artifactAt("A!", u"A!");
    // Read as a signed 16-bit number, 0xFF01 would be negative and sort below "/". The first place
    // expected for AW requires an unsigned comparison.
    g.artifactAt("AW", u"A\uFF01");
    chain(g, {"M", "A", "x"});
    for (const char* n : {"Ax", "A!", "AW"}) {
        g.edge("M", n);
    }
    const std::vector<Reported> expected = {{{"AW", "M"}, 2}, {{"x", "M", "A"}, 3}, {{"Ax", "M"}, 2}, {{"A!", "M"}, 2}};
    EXPECT_EQ(run(g, g.query({"M"}, {"A!", "x", "AW", "Ax"})), expected);
}

TEST(LayerDepth, DiamondsWithACycleAtTheBottom)
{
    // 23 diamonds one below the other; C hangs below the last joint and is
    // also its parent. Some 2^23 routes lead to the joint, none through C.
    constexpr int diamonds = 23;
    GraphBuilder g;
    g.artifact("j0");
    // The leaf goes first and the root second; the loop appends the layers between them from top
    // to bottom.
    Names expectedArtifacts = {"j" + std::to_string(diamonds), "j0"};
    for (int i = 1; i <= diamonds; ++i) {
        const std::string n = std::to_string(i);
        artifacts(g, {"a" + n, "b" + n, "j" + n});
        for (const std::string& middle : {"a" + n, "b" + n}) {
            chain(g, {"j" + std::to_string(i - 1), middle, "j" + n});
        }
        // Both sides of a diamond are equally long, and the row names b, the side linked last.
        expectedArtifacts.push_back("b" + n);
        // The last joint is the leaf and already stands at the front of the list.
        if (i < diamonds) {
            expectedArtifacts.push_back("j" + n);
        }
    }
    g.artifact("C");
    const std::string last = "j" + std::to_string(diamonds);
    // Adds two edges, from the last joint to C and from C back to it.
    chain(g, {last, "C", last});
    // 24 joints and 23 middles make 47 layers, which is 2 * 23 + 1. C is not counted, though it is
    // a parent of the leaf.
    EXPECT_EQ(run(g, g.query({"j0"}, {last})), (std::vector<Reported> {{expectedArtifacts, 2 * diamonds + 1}}));
    // C lies one layer below the last joint, hence 48. at(0) throws on an empty result, so a
    // missing row fails the test and does not read past the end.
    EXPECT_EQ(run(g, g.query({"j0"}, {"C"})).at(0).value, 2U * diamonds + 2);
}

// With this many paths a walk that listed them one by one would not finish in practical time, so
// the test also guards against such a walk.
TEST(LayerDepth, FortyLayersReachedAlongTwoParentsEach)
{
    // Layer i holds a_i and b_i, both children of a_(i-1) and b_(i-1): 2^40
    // paths from the leaf. All are equally long; the walk lists the one
    // through the b's first.
    constexpr int layers = 40;
    GraphBuilder g;
    g.artifact("R");
    Names expectedArtifacts = {"L", "R"};
    for (int i = 1; i <= layers; ++i) {
        const std::string a = "a" + std::to_string(i);
        const std::string b = "b" + std::to_string(i);
        g.artifact(a);
        g.artifact(b);
        for (const std::string& child : {a, b}) {
            // The first layer has no a and b above it and hangs from R instead.
            if (i == 1) {
                g.edge("R", child);
            } else {
                g.edge("a" + std::to_string(i - 1), child);
                // b is linked after a for each child, and L below follows the same order; the
                // expected chain consists of the b's.
                g.edge("b" + std::to_string(i - 1), child);
            }
        }
        expectedArtifacts.push_back(b);
    }
    g.artifact("L");
    g.edge("a" + std::to_string(layers), "L");
    g.edge("b" + std::to_string(layers), "L");
    // R, forty b's and L make 42.
    EXPECT_EQ(run(g, g.query({"R"}, {"L"})), (std::vector<Reported> {{expectedArtifacts, layers + 2}}));
}

TEST(LayerDepth, DatabaseErrorsPassThrough)
{
    // Held in an optional so that the graph can be destroyed in the middle of the test while the
    // query lives on.
    std::optional<GraphBuilder> g(std::in_place);
    artifacts(*g, {"R", "L"});
    chain(*g, {"R", "L"});
    const alm::gdb::QueryResult query = g->query({"R"}, {"L"});
    g.reset(); // the database goes; the query's handles stay
    metric::LayerDepth depth;
    // EXPECT_THROW also accepts classes derived from std::logic_error.
    EXPECT_THROW(depth.algorithm(std::make_shared<metric::data::InMemoryResultFactory>(), query), std::logic_error);
}

} // namespace
