// The hierarchy helpers: the reference test, the artifact view, artifact sets,
// the exhaustive walk to the root and the fast longest-path finder.

#include "metric/Hierarchy.hpp"
#include "metric/LongestPathFinder.hpp"
#include "support/GraphBuilder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qdtest::GraphBuilder;
using Names = std::vector<std::string>;

// Each type is checked by the whole text, so a near miss in letter case, blanks, prefix or suffix
// has to come out as not a reference.
TEST(Hierarchy, ReferenceTypesMatchWholeTextOnly)
{
    struct Case {
        const char* type;
        bool reference;
    };
    const Case cases[] = {
        {"qd_subsystem_reference", true},
        {"qd_model_reference", true},
        {"qd_ref", true},
        {"qd_telvar_ref", true},
        {"QD_REF", false}, // letter case
        {"qd_Model_reference", false},
        {" qd_ref", false}, // leading blank
        {"qd_telvar_ref ", false}, // trailing blank
        {"qd_ref_x", false}, // prefix only
        {"x_qd_ref", false}, // suffix only
        {"qd_subsystem", false},
        {"", false},
    };
    alm::Database db;
    for (const Case& c : cases) {
        // The type is streamed between quotes so that a leading or trailing blank can be seen in a
        // failure message.
        EXPECT_EQ(metric::isReferenceArtifact(db.addArtifact(c.type)), c.reference) << '"' << c.type << '"';
    }
    // An empty artifact has no type to compare, so the helper throws instead of answering false.
    EXPECT_THROW(metric::isReferenceArtifact(alm::Artifact()), std::invalid_argument);
}

TEST(Hierarchy, AsArtifactTestsTheMetaClass)
{
    // chartClass has the artifact class as its base and portClass the plain item class, so only an
    // object of the first may pass as an artifact.
    static const alm::MetaClass chartClass("test::Chart", &alm::Artifact::metaClass());
    static const alm::MetaClass portClass("test::Port", &alm::Item::metaClass());
    alm::Database db;
    const alm::Artifact plain = db.addArtifact("qd_subsystem");
    const alm::Artifact derived = db.addArtifact("pv_chart", u"c", std::nullopt, chartClass);

    EXPECT_EQ(metric::asArtifact(plain), plain);
    EXPECT_EQ(metric::asArtifact(derived), derived) << "a class derived from the artifact class conforms";
    // An item that is not an artifact gives an empty artifact, not an exception, and so does an
    // empty item. Callers have to test the result with isEmpty.
    EXPECT_TRUE(metric::asArtifact(db.addItem()).isEmpty());
    EXPECT_TRUE(metric::asArtifact(db.addItem(portClass)).isEmpty());
    EXPECT_TRUE(metric::asArtifact(alm::Item()).isEmpty());
}

TEST(Hierarchy, ArtifactSetsUseIdentityNotUuid)
{
    alm::Database db;
    const alm::Uuid uuid = alm::Uuid::fromName("same");
    const alm::Artifact a = db.addArtifact("qd_subsystem", u"a", uuid);
    const alm::Artifact b = db.addArtifact("qd_subsystem", u"a", uuid); // same type, address and UUID

    metric::ArtifactSet set {a, a};
    EXPECT_EQ(set.size(), 1U);
    // b matches a in type, address and UUID but is another database object, so looking it up must
    // fail until it is inserted itself.
    EXPECT_EQ(set.count(b), 0U);
    set.insert(b);
    EXPECT_EQ(set.size(), 2U);

    // The empty artifact has a hash and works as an ordinary key: all empty artifacts are equal,
    // so the two inserts below raise the size only from 2 to 3.
    EXPECT_EQ(std::hash<alm::Artifact> {}(alm::Artifact()), 0U);
    EXPECT_EQ(set.count(alm::Artifact()), 0U);
    set.insert(alm::Artifact());
    set.insert(alm::Artifact());
    EXPECT_EQ(set.size(), 3U);
}

// A fixture graph, the walk to run on it and the paths it must list.
struct WalkCase {
    const char* why;
    // Fills a fresh graph. The order of the edge calls matters, because the walk takes the
    // incoming relationships of an artifact from last to first.
    std::function<void(GraphBuilder&)> build;
    std::string root;
    std::string start;
    Names allowed; // empty: every artifact
    // The expected paths in the exact order the walk finds them, each from the start up to the
    // root. An empty list means that no path exists.
    std::vector<Names> paths;
};

// GoogleTest uses this operator to print the parameter of a failing case; without it the report
// would show raw bytes instead of the case's description.
std::ostream& operator<<(std::ostream& os, const WalkCase& c)
{
    return os << c.why;
}

// Each row gives the description, the graph, the root, the start, the allowed names and the
// expected paths, in the field order of WalkCase.
const WalkCase walkCases[] = {
    {"start is root", [](GraphBuilder& g) { g.artifact("R"); }, "R", "R", {}, {{"R"}}},
    {"the root stays in the path even when it is a reference",
     [](GraphBuilder& g) {
         g.ref("R");
         g.artifact("L");
         g.edge("R", "L");
     },
     "R",
     "L",
     {},
     {{"L", "R"}}},
    {"no parent: no path",
     [](GraphBuilder& g) {
         g.artifact("R");
         g.artifact("L");
     },
     "R",
     "L",
     {},
     {}},
    {"diamond: the last incoming relationship is explored first",
     [](GraphBuilder& g) {
         for (const char* n : {"R", "A", "B", "L"}) {
             g.artifact(n);
         }
         g.edge("R", "A");
         g.edge("R", "B");
         // L gets its relationship from A first and the one from B second, so the path through B
         // is listed first. Both have three artifacts, which makes this the tie the finder must
         // break the same way.
         g.edge("A", "L");
         g.edge("B", "L");
     },
     "R",
     "L",
     {},
     {{"L", "B", "R"}, {"L", "A", "R"}}},
    {"two relationships from one parent list the path twice",
     [](GraphBuilder& g) {
         g.artifact("R");
         g.artifact("L");
         g.edge("R", "L");
         // The second relationship differs only in its kind. The walk follows relationships, not
         // distinct parents, so each one yields its own copy of the path.
         g.edge("R", "L", 7);
     },
     "R",
     "L",
     {},
     {{"L", "R"}, {"L", "R"}}},
    {"a reference on the way is dropped",
     [](GraphBuilder& g) {
         g.artifact("R");
         g.ref("X");
         g.artifact("L");
         g.edge("R", "X");
         g.edge("X", "L");
     },
     "R",
     "L",
     {},
     {{"L", "R"}}},
    {"a reference start is dropped: the path begins with its parent",
     [](GraphBuilder& g) {
         g.artifact("R");
         g.artifact("P");
         g.ref("X");
         g.edge("R", "P");
         g.edge("P", "X");
     },
     "R",
     "X",
     {},
     {{"P", "R"}}},
    {"an ordinary cycle beside the way: no artifact twice, and the walk ends",
     [](GraphBuilder& g) {
         for (const char* n : {"R", "A", "B", "L"}) {
             g.artifact(n);
         }
         // From L the walk enters B, then A; A's last parent B is already on the path, so R ends
         // it: L, B, A, R. Then it enters A directly: its parent B leads only back to A, a dead
         // end, and R gives L, A, R.
         g.edge("R", "A");
         g.edge("B", "A");
         g.edge("A", "B");
         g.edge("A", "L");
         g.edge("B", "L");
     },
     "R",
     "L",
     {},
     {{"L", "B", "A", "R"}, {"L", "A", "R"}}},
    {"unconnected, outside the allowed set or from a non-artifact: not followed",
     [](GraphBuilder& g) {
         for (const char* n : {"R", "A", "B", "L"}) {
             g.artifact(n);
         }
         g.item("I");
         g.edge("R", "A");
         g.edge("R", "B");
         g.edge("R", "L");
         g.edge("A", "L", 1, false);
         g.edge("B", "L");
         g.edge("I", "L");
     },
     "R",
     "L",
     {"R", "A", "L"},
     {{"L", "R"}}},
    {"the kind code plays no part",
     [](GraphBuilder& g) {
         g.artifact("R");
         g.artifact("L");
         g.edge("R", "L", 42);
     },
     "R",
     "L",
     {},
     {{"L", "R"}}},
    {"a reference that is its own parent: the walk leaves the loop",
     [](GraphBuilder& g) {
         g.artifact("R");
         g.ref("X");
         g.artifact("L");
         // X's relationships are tried from the last, so R is reached first and gives L, R. The
         // loop back to X must then add neither a second path nor an endless walk.
         g.edge("X", "X");
         g.edge("R", "X");
         g.edge("X", "L");
     },
     "R",
     "L",
     {},
     {{"L", "R"}}},
    {"two references that are each other's parent, with no way out: no path",
     [](GraphBuilder& g) {
         g.artifact("R");
         g.ref("X");
         g.ref("Y");
         g.artifact("L");
         // X and Y leave no trace in a path, so a check against the kept artifacts alone would
         // never notice the repetition. The walk has to remember the references it is passing
         // through as well.
         g.edge("X", "Y");
         g.edge("Y", "X");
         g.edge("X", "L");
     },
     "R",
     "L",
     {},
     {}},
    {"a reference-only cycle with exits from both of its references",
     [](GraphBuilder& g) {
         for (const char* n : {"R", "A", "B", "L"}) {
             g.artifact(n);
         }
         g.ref("X");
         g.ref("Y");
         g.edge("R", "A");
         g.edge("R", "B");
         // From X the parent A comes first and gives L, A, R. Then Y is entered, whose last parent
         // B gives L, B, R; its other parent X is still being passed through and is not entered
         // again.
         g.edge("Y", "X");
         g.edge("A", "X");
         g.edge("X", "Y");
         g.edge("B", "Y");
         g.edge("X", "L");
     },
     "R",
     "L",
     {},
     {{"L", "A", "R"}, {"L", "B", "R"}}},
    {"a reference start that is its own parent",
     [](GraphBuilder& g) {
         g.artifact("R");
         g.ref("X");
         // The start is dropped as a reference and its own loop adds nothing, so the root alone
         // remains, listed once.
         g.edge("X", "X");
         g.edge("R", "X");
     },
     "R",
     "X",
     {},
     {{"R"}}},
    {"a reference passed again after a kept artifact is walked through again",
     [](GraphBuilder& g) {
         g.artifact("R");
         g.artifact("A");
         g.ref("X");
         g.artifact("L");
         // X is first passed right after L, where R gives L, R. Its other parent A is kept, and
         // from A the walk may enter X again and reach R, giving L, A, R. Barring a reference for
         // the whole walk would lose this longer path.
         g.edge("X", "L");
         g.edge("A", "X");
         g.edge("R", "X");
         g.edge("X", "A");
     },
     "R",
     "L",
     {},
     {{"L", "R"}, {"L", "A", "R"}}},
};

class HierarchyWalk : public ::testing::TestWithParam<WalkCase> { };

// Runs the exhaustive walk and the finder on the same graph and the same allowed artifacts, so
// each row of the table checks both.
TEST_P(HierarchyWalk, ListsEveryPathInWalkOrder)
{
    const WalkCase& c = GetParam();
    GraphBuilder g;
    c.build(g);
    metric::ArtifactSet allowed;
    std::vector<alm::Artifact> artifacts;
    // The walk needs the allowed artifacts as a set and the finder needs them as a list, so the
    // list is built first and the set is filled from it.
    if (c.allowed.empty()) {
        artifacts = g.query({}, {}).getArtifacts();
    } else {
        for (const std::string& n : c.allowed) {
            artifacts.push_back(g.artifactOf(n));
        }
    }
    allowed.insert(artifacts.begin(), artifacts.end());

    const std::vector<metric::ArtifactPath> paths
        = metric::findPathsToRoot(g.artifactOf(c.root), g.artifactOf(c.start), allowed);
    std::vector<Names> named;
    for (const metric::ArtifactPath& p : paths) {
        named.push_back(g.namesOf(p));
    }
    // Compares the order of the paths too, since the choice among equally long paths rests on it.
    EXPECT_EQ(named, c.paths);

    // The fast finder picks the same path as the first longest of the walk.
    metric::LongestPathFinder finder(g.artifactOf(c.root), artifacts);
    EXPECT_EQ(g.namesOf(finder.find(g.artifactOf(c.start))), g.namesOf(metric::firstLongestPath(paths)));
}

INSTANTIATE_TEST_SUITE_P(Cases, HierarchyWalk, ::testing::ValuesIn(walkCases));

TEST(Hierarchy, EmptyStartOrRootGivesNoPath)
{
    GraphBuilder g;
    const alm::Artifact r = g.artifact("R");
    const alm::Artifact l = g.artifact("L");
    g.edge("R", "L");
    // The empty artifact is put into the allowed set on purpose: a mere membership test would let
    // it through, so the walk has to reject it by itself.
    const metric::ArtifactSet allowed {r, l, alm::Artifact()};

    EXPECT_TRUE(metric::findPathsToRoot(r, alm::Artifact(), allowed).empty());
    EXPECT_TRUE(metric::findPathsToRoot(alm::Artifact(), l, allowed).empty());
    // Start and root are equal here, which for real artifacts gives a path of one. Two empty ones
    // must still give none.
    EXPECT_TRUE(metric::findPathsToRoot(alm::Artifact(), alm::Artifact(), allowed).empty());

    const std::vector<alm::Artifact> artifacts {r, l};
    metric::LongestPathFinder finder(r, artifacts);
    EXPECT_TRUE(finder.find(alm::Artifact()).empty());
    // An empty root is accepted by the constructor; the finder then has no path for any start
    // asked here.
    metric::LongestPathFinder rootless(alm::Artifact(), artifacts);
    EXPECT_TRUE(rootless.find(l).empty());
}

TEST(Hierarchy, EmptyParentInTheAllowedSetIsNotEntered)
{
    GraphBuilder g;
    const alm::Artifact r = g.artifact("R");
    const alm::Artifact l = g.artifact("L");
    g.item("I");
    g.edge("I", "L");
    g.edge("R", "L");
    const metric::ArtifactSet allowed {r, l, alm::Artifact()};
    const auto paths = metric::findPathsToRoot(r, l, allowed);
    // An assertion that ends the test, because the next line reads the first path.
    ASSERT_EQ(paths.size(), 1U);
    EXPECT_EQ(g.namesOf(paths[0]), (Names {"L", "R"}));
}

TEST(Hierarchy, FinderChoosesTheLongerPathAndTheFirstOfEqualOnes)
{
    // R -> A -> B -> L and R -> L; then R -> C -> L and R -> D -> L, equal.
    GraphBuilder g;
    for (const char* n : {"R", "A", "B", "C", "D", "L", "M"}) {
        g.artifact(n);
    }
    g.edge("R", "A");
    g.edge("A", "B");
    g.edge("B", "L");
    // Added last among L's relationships, so the walk meets the short path L, R first. The finder
    // must still prefer the four artifacts of L, B, A, R: order decides only between equal
    // lengths.
    g.edge("R", "L");
    g.edge("R", "C");
    g.edge("R", "D");
    // M has two paths of three artifacts, through C and through D. The relationship from D is
    // added later, is explored first and so wins.
    g.edge("C", "M");
    g.edge("D", "M");
    const std::vector<alm::Artifact> all = g.query({}, {}).getArtifacts();
    metric::LongestPathFinder finder(g.artifactOf("R"), all);
    EXPECT_EQ(g.namesOf(finder.find(g.artifactOf("L"))), (Names {"L", "B", "A", "R"}));
    EXPECT_EQ(g.namesOf(finder.find(g.artifactOf("M"))), (Names {"M", "D", "R"})) << "D's relationship is last";
}

TEST(Hierarchy, FinderTellsWhichArtifactsAreOnACycle)
{
    // A and B form a cycle above L1; L2 reaches the root without meeting it.
    GraphBuilder g;
    for (const char* n : {"R", "A", "B", "C", "L1", "L2"}) {
        g.artifact(n);
    }
    g.edge("R", "A");
    g.edge("B", "A");
    g.edge("A", "B");
    g.edge("B", "L1");
    g.edge("R", "C");
    g.edge("C", "L2");
    const alm::gdb::QueryResult query = g.query({}, {});
    metric::LongestPathFinder finder(g.artifactOf("R"), query.getArtifacts());
    std::vector<metric::LongestPathFinder::Node> nodes;
    // findNodes adds to the vector: the nodes found for L1 must still be there after the call for
    // L2, or the list of cycle artifacts would come out empty.
    finder.findNodes(g.artifactOf("L1"), nodes);
    finder.findNodes(g.artifactOf("L2"), nodes);
    Names onCycle;
    for (const metric::LongestPathFinder::Node n : nodes) {
        if (finder.isOnCycle(n)) {
            onCycle.push_back(g.nameOf(finder.artifactOf(n)));
        }
    }
    EXPECT_EQ(g.namesOf(finder.find(g.artifactOf("L1"))), (Names {"L1", "B", "A", "R"}));
    // L1 lies below the cycle and R above it, so neither counts as being on it. B comes before A
    // because the nodes are met going up from L1.
    EXPECT_EQ(onCycle, (Names {"B", "A"}));
}

TEST(Hierarchy, FinderStopsOnACycleWithTooManyRoutesAndNamesIt)
{
    // Two artifacts a layer, each a child of both above it, 40 layers, and
    // the bottom ones parents of the top ones: one cycle with some 2^40
    // routes through it. X and Y, both between a5 and a6, cannot be on one
    // route, so no route holds every artifact and the search cannot end early.
    constexpr int layers = 40;
    GraphBuilder g;
    g.artifact("R");
    for (int i = 0; i < layers; ++i) {
        for (const char* side : {"a", "b"}) {
            g.artifact(side + std::to_string(i));
        }
    }
    g.artifact("L");
    for (int i = 0; i < layers; ++i) {
        // Adding the number of layers before the remainder keeps the index from going negative:
        // for layer 0 it is (0 + 39) % 40 = 39, which closes the cycle from the bottom layer to
        // the top one.
        const int above = (i + layers - 1) % layers;
        for (const char* child : {"a", "b"}) {
            for (const char* parent : {"a", "b"}) {
                g.edge(parent + std::to_string(above), child + std::to_string(i));
            }
        }
    }
    g.artifact("X");
    g.artifact("Y");
    for (const char* n : {"X", "Y"}) {
        g.edge("a5", n);
        g.edge(n, "a6");
    }
    g.edge("R", "a0");
    // The only way up from L is through a39, so that is the first artifact of the cycle the finder
    // meets.
    g.edge("a" + std::to_string(layers - 1), "L");
    const alm::gdb::QueryResult query = g.query({}, {});
    metric::LongestPathFinder finder(g.artifactOf("R"), query.getArtifacts());
    try {
        finder.find(g.artifactOf("L"));
        // Reached only when find returns. FAIL records the failure and leaves the test, so the
        // handler below sees only errors thrown by the finder.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        // 40 layers of two artifacts plus X and Y make 82; R and L are not on the cycle. The
        // message names a39 first and eight in all, hence the 74 more.
        EXPECT_NE(message.find("cycle through 82 artifacts"), std::string::npos) << message;
        EXPECT_NE(message.find(": \"a39\", \""), std::string::npos) << message;
        EXPECT_NE(message.find("and 74 more"), std::string::npos) << message;
    }
}

TEST(Hierarchy, FinderHandlesHierarchiesDeeperThanTheCallStack)
{
    // The last index, 199999, leaves remainder 1 when divided by 3, so the leaf is kept. With a
    // depth divisible by 3 the leaf would be a reference, dropped from the path, and the check of
    // the path's front would fail.
    constexpr int depth = 200000;
    alm::Database db;
    std::vector<alm::Artifact> chain;
    chain.reserve(depth);
    std::size_t kept = 0;
    for (int i = 0; i < depth; ++i) {
        const bool reference = i % 3 == 2; // neither the root nor the leaf
        kept += reference ? 0 : 1;
        chain.push_back(db.addArtifact(reference ? "qd_model_reference" : "qd_subsystem"));
        if (i > 0) {
            // Each artifact has just one parent, so there is a single path, and a finder that
            // called itself once per level would need 200000 nested calls.
            db.addRelationship(chain[i - 1], chain[i]);
        }
    }
    metric::LongestPathFinder finder(chain.front(), chain);
    const metric::ArtifactPath path = finder.find(chain.back());
    // References are left out of the path: 66666 of the 200000 artifacts are, so 133334 remain.
    EXPECT_EQ(path.size(), kept);
    EXPECT_EQ(path.front(), chain.back());
    EXPECT_EQ(path.back(), chain.front());
}

} // namespace
