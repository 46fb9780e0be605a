// The in-memory artifact database: UUID parsing, handle identity, the down-cast, and the
// lazily resolved incoming relationships.
#include "host/alm/Artifact.hpp"
#include "host/alm/Database.hpp"
#include "host/alm/Relationship.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Exercises the artifact store from parsing a UUID to walking relationships. A table drives the
// UUID parser. The other store tests build their own alm::Database, add artifacts or items to it
// and read back through the handles it returns. A handle can outlive its database, but its
// incoming relationships can then no longer be read. Calls that link or change items must go to
// the database that made them.
struct UuidCase {
    const char* why;
    const char* text;
    const char* canonical; // null when the text must be rejected
};

// gtest prints a parameter through this operator, so a failing row shows its reason instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const UuidCase& c)
{
    return os << c.why;
}

class UuidParse : public testing::TestWithParam<UuidCase> { };

TEST_P(UuidParse, AcceptsOrRejects)
{
    const UuidCase& c = GetParam();
    if (c.canonical == nullptr) {
        EXPECT_THROW(alm::Uuid::fromString(c.text), std::invalid_argument);
    } else {
        EXPECT_EQ(alm::Uuid::fromString(c.text).toString(), c.canonical);
    }
}

// Dashes are ignored wherever they stand and what counts is the number of hexadecimal digits: 32
// pass, 31 or 33 throw. The output is lower case with dashes after digits 8, 12, 16 and 20.
const UuidCase uuidCases[] = {
    {"canonical form", "0123abcd-4567-89ef-0123-456789abcdef", "0123abcd-4567-89ef-0123-456789abcdef"},
    {"no dashes, upper case", "0123ABCD456789EF0123456789ABCDEF", "0123abcd-4567-89ef-0123-456789abcdef"},
    {"dashes anywhere", "-0123abcd4567-89ef0123456789abcdef-", "0123abcd-4567-89ef-0123-456789abcdef"},
    {"empty", "", nullptr},
    {"31 digits", "0123abcd456789ef0123456789abcde", nullptr},
    {"33 digits", "0123abcd456789ef0123456789abcdef0", nullptr},
    {"not hexadecimal", "0123abcd456789ef0123456789abcdeg", nullptr},
    {"blank inside", "0123abcd 456789ef0123456789abcdef", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, UuidParse, testing::ValuesIn(uuidCases));

TEST(Uuid, FromNameIsStableAndDistinguishesNames)
{
    EXPECT_EQ(alm::Uuid::fromName("plant"), alm::Uuid::fromName("plant"));
    EXPECT_NE(alm::Uuid::fromName("plant"), alm::Uuid::fromName("plant2"));
}

TEST(Artifact, HandlesAreEqualWhenTheyShareTheirObject)
{
    alm::Database db;
    const alm::Uuid uuid = alm::Uuid::fromName("a");
    const alm::Artifact a = db.addArtifact("qd_subsystem", u"M/A", uuid);
    const alm::Artifact twin = db.addArtifact("qd_subsystem", u"M/A", uuid);
    const alm::Artifact copy = a; // NOLINT(performance-unnecessary-copy-initialization): under test
    EXPECT_EQ(copy, a);
    EXPECT_NE(twin, a); // same contents, different object
    // Equality goes by object, but the hash must agree for two objects with the same contents, so
    // it cannot be taken from the object's address.
    EXPECT_EQ(std::hash<alm::Artifact> {}(twin), std::hash<alm::Artifact> {}(a));
    EXPECT_EQ(std::hash<alm::Artifact> {}(alm::Artifact {}), 0U);
    EXPECT_THROW(
        alm::Artifact {} -> getType(), std::logic_error);
}

TEST(Artifact, CastFollowsMetaClassConformance)
{
    alm::Database db;
    // The parent pointer makes pv_chart conform to Artifact, which is what the cast looks at. A
    // plain item does not conform, and the cast then answers with an empty handle instead of
    // throwing.
    static const alm::MetaClass chartClass("pv_chart", &alm::Artifact::metaClass());
    const alm::Artifact chart = db.addArtifact("pv_chart", u"M/C", std::nullopt, chartClass);
    const alm::Item note = db.addItem();
    EXPECT_EQ(alm::Artifact::cast(chart), chart);
    EXPECT_TRUE(alm::Artifact::cast(note).isEmpty());
    EXPECT_TRUE(alm::Artifact::cast(alm::Item {}).isEmpty());
}

TEST(Database, IncomingRelationshipsInInsertionOrder)
{
    alm::Database db;
    const alm::Artifact parent = db.addArtifact("qd_model", u"M");
    const alm::Artifact child = db.addArtifact("qd_subsystem", u"M/A");
    const alm::Item note = db.addItem();
    const alm::Relationship first = db.addRelationship(parent, child, 1, true);
    const alm::Relationship second = db.addRelationship(note, child, 7, false);
    db.addRelationship(child, note);

    // Two of the three relationships end in child. The third starts there and must not be listed.
    const auto incoming = child->getIncomingRelationships();
    ASSERT_EQ(incoming.size(), 2U);
    EXPECT_EQ(incoming[0], first);
    EXPECT_EQ(incoming[1], second);
    EXPECT_EQ(incoming[1]->getKind(), 7U);
    EXPECT_FALSE(incoming[1]->getIsConnected());
    EXPECT_EQ(incoming[1]->getSourceItem(), note);
    EXPECT_TRUE(parent->getIncomingRelationships().empty());

    // The null entry tells appending from overwriting: one entry before plus two incoming gives 3,
    // and parent, which has none, leaves it at 3.
    std::vector<const alm::Relationship*> inPlace {nullptr};
    child->appendIncomingRelationships(inPlace);
    ASSERT_EQ(inPlace.size(), 3U) << "appended after what was there";
    EXPECT_EQ(*inPlace[1], first);
    EXPECT_EQ(*inPlace[2], second);
    parent->appendIncomingRelationships(inPlace);
    EXPECT_EQ(inPlace.size(), 3U);
}

TEST(Database, ReadingRelationshipsAfterTheDatabaseIsGoneThrows)
{
    // Declared outside the block so that the handle outlives the database, which is destroyed at
    // the closing brace.
    alm::Artifact child;
    {
        alm::Database db;
        const alm::Artifact parent = db.addArtifact("qd_model", u"M");
        child = db.addArtifact("qd_subsystem", u"M/A");
        db.addRelationship(parent, child);
    }
    EXPECT_THROW(child->getIncomingRelationships(), std::logic_error);
    std::vector<const alm::Relationship*> inPlace;
    EXPECT_THROW(child->appendIncomingRelationships(inPlace), std::logic_error);
}

TEST(Database, RejectsItemsOfAnotherDatabase)
{
    alm::Database one;
    alm::Database two;
    const alm::Artifact a = one.addArtifact("qd_model", u"M");
    const alm::Artifact b = two.addArtifact("qd_model", u"N");
    // Both handles are valid by themselves; what is refused is that b belongs to the other
    // database.
    EXPECT_THROW(one.addRelationship(a, b), std::invalid_argument);
    EXPECT_THROW(one.setParent(a, b), std::invalid_argument);
    EXPECT_THROW(one.setHostIndex(b, 0), std::invalid_argument);
}

TEST(Database, HostIndexIsKeptWithTheItemUntilSetAgain)
{
    alm::Database db;
    const alm::Artifact artifact = db.addArtifact("qd_model", u"M");
    const alm::Item item = db.addItem();
    EXPECT_EQ(artifact->getHostIndex(), alm::Item::Impl::noHostIndex);
    db.setHostIndex(artifact, 7);
    db.setHostIndex(item, 8);
    // Reading through a second handle of another type shows that the index is kept with the shared
    // object, not with the handle.
    EXPECT_EQ(alm::Item(artifact)->getHostIndex(), 7U);
    EXPECT_EQ(item->getHostIndex(), 8U);
    db.setHostIndex(item, 0);
    EXPECT_EQ(item->getHostIndex(), 0U);
}

} // namespace
