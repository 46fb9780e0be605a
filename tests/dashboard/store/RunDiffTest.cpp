// diffResults: which rows of two runs pair by subject, which are listed as
// changed, appeared or disappeared and how many were left as they were; the
// signed delta of a changed count.

#include "dashboard/store/RunDiff.hpp"

#include <gtest/gtest.h>

using qddash::diffResults;
using qddash::ResultValue;
using qddash::RunChange;
using qddash::StoredResult;

namespace {

// A row without artifacts, so that it pairs by its metric and its `for` id alone.
StoredResult row(const std::string& metric, const std::string& forId, std::uint64_t value)
{
    return StoredResult {metric, {}, {forId}, value};
}

// Writes each change as "metric/for before>after;" in the order listed, then a space and the four
// counts. One changed value beside one untouched row reads "d/a 1>2; 1c0a0r1u"; with no change at
// all the text starts with the space.
std::string describe(const qddash::RunDifference& difference)
{
    const std::vector<RunChange>& changes = difference.changes;
    const auto text = [](const std::optional<ResultValue>& v) {
        // A dash marks the run that lacks the row: "->5" appeared, "1>-" disappeared. std::get
        // throws on a list value, so this helper serves counts only.
        return v ? std::to_string(std::get<std::uint64_t>(*v)) : std::string("-");
    };
    std::string out;
    for (const RunChange& c : changes) {
        // at(0) throws for a row with no `for` id, so the rows described here need at least one.
        // An empty id is written as "null".
        out += c.metric + "/" + c.forIds.at(0).value_or("null") + " " + text(c.before) + ">" + text(c.after) + ";";
    }
    const qddash::DiffSummary& s = difference.summary;
    return out + " " + std::to_string(s.changed) + "c" + std::to_string(s.added) + "a" + std::to_string(s.removed) + "r"
        + std::to_string(s.unchanged) + "u";
}

TEST(RunDiff, ListsOnlyWhatDiffers)
{
    struct Case {
        const char* why;
        std::vector<StoredResult> before;
        std::vector<StoredResult> after;
        std::string changes;
    };
    // The expected texts fix the order of the changes as well: in the third case the appeared d/c
    // comes before the disappeared d/b. Rows with the same subject pair one to one in their order,
    // so {1, 2} against {1, 3} gives one unchanged pair and 2>3. A second w/a row with an equal
    // value finds no partner left and counts as added.
    const std::vector<Case> cases = {
        {"same runs", {row("d", "a", 1), row("d", "b", 2)}, {row("d", "a", 1), row("d", "b", 2)}, " 0c0a0r2u"},
        {"one value changed",
         {row("d", "a", 1), row("c", "a", 2)},
         {row("d", "a", 2), row("c", "a", 2)},
         "d/a 1>2; 1c0a0r1u"},
        {"a row appeared, one disappeared",
         {row("d", "a", 1), row("d", "b", 1)},
         {row("d", "a", 1), row("d", "c", 5)},
         "d/c ->5;d/b 1>-; 0c1a1r1u"},
        {"rows alike match in order",
         {row("w", "a", 1), row("w", "a", 2)},
         {row("w", "a", 1), row("w", "a", 3)},
         "w/a 2>3; 1c0a0r1u"},
        {"one more row alike", {row("w", "a", 1)}, {row("w", "a", 1), row("w", "a", 1)}, "w/a ->1; 0c1a0r1u"},
        {"order alone is no change",
         {row("d", "a", 1), row("d", "b", 2)},
         {row("d", "b", 2), row("d", "a", 1)},
         " 0c0a0r2u"},
        {"empty before", {}, {row("d", "a", 1)}, "d/a ->1; 0c1a0r0u"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(diffResults(c.before, c.after)), c.changes) << c.why;
    }
}

TEST(RunDiff, PairsBySubjectAndShowsArtifactsThatChanged)
{
    // A breadth row names an artifact and then its children, and its first id is the subject:
    // {"safety", "estop"} with the value 1 is safety with one child. That is why the row can gain
    // "brake" in the later run and still be the same row.
    const std::vector<StoredResult> before = {
        {"breadth", {"safety", "estop"}, {"plant"}, std::uint64_t {1}},
        {"depth", {"estop", "plant", "safety"}, {"plant"}, std::uint64_t {3}},
        {"breadth", {"ctrl", std::nullopt}, {"plant"}, std::uint64_t {1}},
        {"list", {"x"}, {}, std::vector<std::uint64_t> {1, 2}},
        {"complexity", {}, {"scale"}, std::uint64_t {4}},
    };
    const std::vector<StoredResult> after = {
        // safety gains a child: one row changed, not one gone and one new
        {"breadth", {"safety", "estop", "brake"}, {"plant"}, std::uint64_t {2}},
        // a new leaf is a new subject
        {"depth", {"brake", "plant", "safety"}, {"plant"}, std::uint64_t {3}},
        {"depth", {"estop", "plant", "safety"}, {"plant"}, std::uint64_t {3}},
        // an id "null" is not the empty artifact: same subject, other artifacts
        {"breadth", {"ctrl", std::string("null")}, {"plant"}, std::uint64_t {1}},
        {"list", {"x"}, {}, std::vector<std::uint64_t> {1, 2, 0}},
        // without artifacts, rows pair by `for`
        {"complexity", {}, {"scale"}, std::uint64_t {2}},
    };
    const qddash::RunDifference difference = diffResults(before, after);
    const std::vector<RunChange>& changes = difference.changes;
    // The changes follow the order of the later run: safety's breadth, the new chain of brake,
    // ctrl's breadth, the list and scale's complexity. The unchanged chain of estop is not among
    // them. The assertion ends the test before the indexing below could run past the end.
    ASSERT_EQ(changes.size(), 5U);
    EXPECT_EQ(changes[0].artifactsBefore, (qddash::IdList {"safety", "estop"}));
    EXPECT_EQ(changes[0].artifacts, (qddash::IdList {"safety", "estop", "brake"}));
    EXPECT_EQ(qddash::deltaText(changes[0].before, changes[0].after), "+1");
    EXPECT_FALSE(changes[1].before.has_value());
    EXPECT_EQ(changes[1].artifacts.at(0), "brake");
    EXPECT_EQ(changes[2].metric, "breadth");
    EXPECT_TRUE(changes[2].artifactsBefore.has_value());
    // The count is 1 in both runs, so the delta is "0", yet the row is listed as changed: an empty
    // id and the text "null" are different artifacts.
    EXPECT_EQ(qddash::deltaText(changes[2].before, changes[2].after), "0");
    EXPECT_EQ(changes[3].before, ResultValue(std::vector<std::uint64_t> {1, 2}));
    // Only the value differs here, so there are no earlier artifacts to show. The value is a list,
    // for which no delta is given, not even when a single element was appended.
    EXPECT_FALSE(changes[3].artifactsBefore.has_value());
    EXPECT_EQ(qddash::deltaText(changes[3].before, changes[3].after), std::nullopt);
    EXPECT_EQ(qddash::deltaText(changes[4].before, changes[4].after), "-2");
    // The counts add up on both sides: 4 changed and 1 unchanged make the 5 earlier rows, and 1
    // added row more makes the 6 later ones.
    EXPECT_EQ(difference.summary.changed, 4U);
    EXPECT_EQ(difference.summary.added, 1U);
    EXPECT_EQ(difference.summary.removed, 0U);
    EXPECT_EQ(difference.summary.unchanged, 1U);
}

// Rows of the hierarchy metrics across the changes a model goes through:
// `for` changes with the query's roots, ids with renames, chains at their
// ends.
TEST(RunDiff, SubjectsStayTheSameAcrossChanges)
{
    const std::string depth = "qdcomp.LayerDepth";
    const std::string breadth = "qdcomp.LayerBreadth";
    const auto r = [](const std::string& metric, qddash::IdList artifacts, qddash::IdList forIds, std::uint64_t value) {
        return StoredResult {metric, std::move(artifacts), std::move(forIds), value};
    };
    // Given to "plant" before and to "plant2" after, this one uuid makes the two ids the same
    // subject, so both rows of the renamed root count as changed. Without it the same rename gives
    // one row added and one removed.
    const alm::Uuid kept = alm::Uuid::fromString("0123456789abcdef0123456789abcdef");
    const qddash::GivenUuids none;
    struct Case {
        const char* why;
        std::vector<StoredResult> before;
        std::vector<StoredResult> after;
        // The uuids known for the ids of each run. With an empty map a subject is recognised by
        // its id alone.
        qddash::GivenUuids givenBefore;
        qddash::GivenUuids givenAfter;
        // The counts in the form describe() ends with: "1c1a0r0u" is one row changed and one
        // added.
        std::string summary;
    };
    // A depth row names the leaf first and then the chain from the root down to the leaf's parent.
    // So {"estop", "plant", "safety"} is plant > safety > estop, and {"brake", "plant", "safety",
    // "estop"} is the same chain with brake below it. One chain is the beginning of the other, so
    // the two rows pair as one changed from 3 to 4, and likewise when it shrinks. With guard in
    // place of safety neither chain begins the other, so one row is added and one removed.
    const std::vector<Case> cases = {
        {"another root beside: breadth rows keep their subject",
         {r(breadth, {"plant", "safety"}, {"plant"}, 1)},
         {r(breadth, {"plant", "safety"}, {"plant", "other"}, 1), r(breadth, {"other"}, {"plant", "other"}, 0)},
         none,
         none,
         "0c1a0r1u"},
        {"the root renamed, its uuid kept",
         {r(breadth, {"plant", "safety"}, {"plant"}, 1), r(depth, {"safety", "plant"}, {"plant"}, 2)},
         {r(breadth, {"plant2", "safety"}, {"plant2"}, 1), r(depth, {"safety", "plant2"}, {"plant2"}, 2)},
         {{"plant", kept}},
         {{"plant2", kept}},
         "2c0a0r0u"},
        {"the root renamed without a uuid",
         {r(breadth, {"plant", "safety"}, {"plant"}, 1)},
         {r(breadth, {"plant2", "safety"}, {"plant2"}, 1)},
         none,
         none,
         "0c1a1r0u"},
        {"a leaf gains a child: the chain grew",
         {r(depth, {"estop", "plant", "safety"}, {"plant"}, 3)},
         {r(depth, {"brake", "plant", "safety", "estop"}, {"plant"}, 4)},
         none,
         none,
         "1c0a0r0u"},
        {"the child removed: the chain shrank",
         {r(depth, {"brake", "plant", "safety", "estop"}, {"plant"}, 4)},
         {r(depth, {"estop", "plant", "safety"}, {"plant"}, 3)},
         none,
         none,
         "1c0a0r0u"},
        {"grown by two layers",
         {r(depth, {"safety", "plant"}, {"plant"}, 2)},
         {r(depth, {"brake", "plant", "safety", "estop"}, {"plant"}, 4)},
         none,
         none,
         "1c0a0r0u"},
        {"two children: the first grew from the leaf, the second is new",
         {r(depth, {"estop", "plant", "safety"}, {"plant"}, 3)},
         {r(depth, {"a", "plant", "safety", "estop"}, {"plant"}, 4),
          r(depth, {"b", "plant", "safety", "estop"}, {"plant"}, 4)},
         none,
         none,
         "1c1a0r0u"},
        {"an exact chain wins over a grown one",
         {r(depth, {"estop", "plant", "safety"}, {"plant"}, 3),
          r(depth, {"a", "plant", "safety", "estop"}, {"plant"}, 4)},
         {r(depth, {"a", "plant", "safety", "estop"}, {"plant"}, 4)},
         none,
         none,
         "0c0a1r1u"},
        {"changed in the middle: another chain",
         {r(depth, {"estop", "plant", "safety"}, {"plant"}, 3)},
         {r(depth, {"estop", "plant", "guard"}, {"plant"}, 3)},
         none,
         none,
         "0c1a1r0u"},
        {"a breadth row that gained artifacts is no chain",
         {r(breadth, {"safety"}, {"plant"}, 0)},
         {r(breadth, {"safety", "estop"}, {"plant"}, 1)},
         none,
         none,
         "1c0a0r0u"},
    };
    // Where several chains could pair, an exact match goes first. With estop's and a's chains
    // before and only a's after, a pairs with itself and estop is removed, 0c0a1r1u; taking the
    // grown chain first would give 1c0a1r0u. Where two later chains grew from one earlier leaf,
    // the first takes it and the second counts as added.
    for (const Case& c : cases) {
        // The summary is enough to see the pairing: a pair counts as changed or unchanged, a row
        // without a partner as added or removed.
        const qddash::DiffSummary s = diffResults(c.before, c.after, c.givenBefore, c.givenAfter).summary;
        EXPECT_EQ(std::to_string(s.changed) + "c" + std::to_string(s.added) + "a" + std::to_string(s.removed) + "r"
                      + std::to_string(s.unchanged) + "u",
                  c.summary)
            << c.why;
    }
}

// The difference of two 64-bit counts needs a sign and all 64 bits, which no 64-bit integer holds.
// Taken as a signed 64-bit number, UINT64_MAX - 0 would come out as -1. These two pairs are the
// ends of the range.
TEST(RunDiff, DeltaOfTheWholeRangeOfCounts)
{
    const std::optional<ResultValue> none;
    const std::optional<ResultValue> least(std::in_place, std::uint64_t {0});
    const std::optional<ResultValue> most(std::in_place, UINT64_MAX);
    EXPECT_EQ(qddash::deltaText(least, most), "+18446744073709551615");
    EXPECT_EQ(qddash::deltaText(most, least), "-18446744073709551615");
    // With a count on one side only there is no delta, not a delta against zero.
    EXPECT_EQ(qddash::deltaText(none, least), std::nullopt);
}

} // namespace
