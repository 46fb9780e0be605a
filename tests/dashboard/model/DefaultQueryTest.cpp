// The query a model gets for the keys its description leaves out: the
// hierarchy its relationships describe, without the artifacts outside it.

#include "dashboard/model/DefaultQuery.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using qddash::GivenQueryKeys;
using qddash::ModelDescription;
using qddash::NodeRef;

// Checks how completeQuery fills in a query from the relationships of a model. model() builds a
// bare description from the number of artifacts and a list of links, and the table pairs such a
// model with the roots and leaves expected. In these cases a root is a source that no connected
// relationship points to, and a leaf is a destination with no connected one going out; with no
// connected relationship at all, the artifacts are both.
NodeRef artifact(std::size_t i)
{
    return NodeRef {NodeRef::Kind::Artifact, i};
}

NodeRef item(std::size_t i)
{
    return NodeRef {NodeRef::Kind::Item, i};
}

struct Link {
    NodeRef source;
    NodeRef destination;
    bool connected = true;
};

struct Case {
    const char* why;
    std::size_t artifactCount;
    std::vector<Link> links;
    std::vector<NodeRef> roots;
    std::vector<NodeRef> leaves;
};

// GoogleTest prints a parameter with this operator, so a failure shows the case's reason rather
// than its raw bytes.
std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.why;
}

ModelDescription model(std::size_t artifactCount, const std::vector<Link>& links)
{
    ModelDescription m;
    m.artifacts.resize(artifactCount);
    // The one item of the model, so item(0) is the only item a link can name.
    m.items = {"note"};
    for (const Link& l : links) {
        m.relationships.push_back({l.source, l.destination, 1, l.connected});
    }
    return m;
}

class DefaultQuery : public testing::TestWithParam<Case> { };

TEST_P(DefaultQuery, DerivesTheHierarchyOfTheRelationships)
{
    ModelDescription m = model(GetParam().artifactCount, GetParam().links);
    qddash::completeQuery(m, GivenQueryKeys {});
    EXPECT_EQ(m.query.roots, GetParam().roots);
    EXPECT_EQ(m.query.leaves, GetParam().leaves);
    // Artifacts outside the hierarchy and relationships that are not connected still belong to the
    // query.
    EXPECT_EQ(m.query.artifacts.size(), GetParam().artifactCount);
    EXPECT_EQ(m.query.relationships.size(), GetParam().links.size());
}

// The item case traced: 0 -> 1 -> note -> 2 gives root 0 and leaf 2. Were links with items
// skipped, 1 would be the leaf and 2 would stand outside. In the cycle both artifacts have a link
// in and one out, so neither list gets an entry.
const Case cases[] = {
    // 0 is a file artifact that holds the others through `parent` alone.
    {"a file artifact is outside the hierarchy",
     4,
     {{artifact(1), artifact(2)}, {artifact(1), artifact(3)}},
     {artifact(1)},
     {artifact(2), artifact(3)}},
    {"each of two hierarchies has its root",
     4,
     {{artifact(0), artifact(1)}, {artifact(2), artifact(3)}},
     {artifact(0), artifact(2)},
     {artifact(1), artifact(3)}},
    {"without relationships every artifact stands alone",
     2,
     {},
     {artifact(0), artifact(1)},
     {artifact(0), artifact(1)}},
    {"a relationship that is not connected does not count",
     2,
     {{artifact(0), artifact(1), false}},
     {artifact(0), artifact(1)},
     {artifact(0), artifact(1)}},
    // 0 -> 1 -> note: 1 has a child, so it is no leaf.
    {"relationships to and from items count",
     3,
     {{artifact(0), artifact(1)}, {artifact(1), item(0)}, {item(0), artifact(2)}},
     {artifact(0)},
     {artifact(2)}},
    {"a cycle has no top", 2, {{artifact(0), artifact(1)}, {artifact(1), artifact(0)}}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DefaultQuery, testing::ValuesIn(cases));

TEST(DefaultQueryGivenKeys, AreKeptAsTheyAre)
{
    ModelDescription m = model(3, {{artifact(0), artifact(1)}, {artifact(1), artifact(2)}});
    m.query.roots = {artifact(1)};
    m.query.artifacts = {1, 2};
    m.query.relationships = {1};
    GivenQueryKeys given;
    // The leaves are the one key not marked as given, so they alone are derived.
    given.roots = given.artifacts = given.relationships = true;
    qddash::completeQuery(m, given);
    EXPECT_EQ(m.query.roots, (std::vector<NodeRef> {artifact(1)}));
    EXPECT_EQ(m.query.artifacts, (std::vector<std::size_t> {1, 2}));
    EXPECT_EQ(m.query.relationships, (std::vector<std::size_t> {1}));
    // Only the query's own relationships count: 1 -> 2.
    EXPECT_EQ(m.query.leaves, (std::vector<NodeRef> {artifact(2)}));
}

} // namespace
