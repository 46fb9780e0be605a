// diffResults: which rows of two runs are listed as changed, appeared or
// disappeared, and which are left out as unchanged.

#include "dashboard/store/RunDiff.hpp"

#include <gtest/gtest.h>

using qddash::diffResults;
using qddash::ResultValue;
using qddash::RunChange;
using qddash::StoredResult;

namespace {

StoredResult row(const std::string& metric, const std::string& forId, std::uint64_t value)
{
    return StoredResult {metric, {}, {forId}, value};
}

std::string describe(const std::vector<RunChange>& changes)
{
    const auto text = [](const std::optional<ResultValue>& v) {
        return v ? std::to_string(std::get<std::uint64_t>(*v)) : std::string("-");
    };
    std::string out;
    for (const RunChange& c : changes) {
        out += c.metric + "/" + c.forIds.at(0).value_or("null") + " " + text(c.before) + ">" + text(c.after) + ";";
    }
    return out;
}

TEST(RunDiff, ListsOnlyWhatDiffers)
{
    struct Case {
        const char* why;
        std::vector<StoredResult> before;
        std::vector<StoredResult> after;
        std::string changes;
    };
    const std::vector<Case> cases = {
        {"same runs", {row("d", "a", 1), row("d", "b", 2)}, {row("d", "a", 1), row("d", "b", 2)}, ""},
        {"one value changed", {row("d", "a", 1), row("c", "a", 2)}, {row("d", "a", 2), row("c", "a", 2)}, "d/a 1>2;"},
        {"a row appeared, one disappeared",
         {row("d", "a", 1), row("d", "b", 1)},
         {row("d", "a", 1), row("d", "c", 5)},
         "d/c ->5;d/b 1>-;"},
        {"rows alike match in order",
         {row("w", "a", 1), row("w", "a", 2)},
         {row("w", "a", 1), row("w", "a", 3)},
         "w/a 2>3;"},
        {"one more row alike", {row("w", "a", 1)}, {row("w", "a", 1), row("w", "a", 1)}, "w/a ->1;"},
        {"order alone is no change", {row("d", "a", 1), row("d", "b", 2)}, {row("d", "b", 2), row("d", "a", 1)}, ""},
        {"empty before", {}, {row("d", "a", 1)}, "d/a ->1;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(diffResults(c.before, c.after)), c.changes) << c.why;
    }
}

TEST(RunDiff, MatchesByArtifactsAndForAndComparesWholeValues)
{
    const std::vector<StoredResult> before = {
        {"depth", {"speed", "plant"}, {"plant"}, std::uint64_t {3}},
        {"breadth", {"ctrl", std::nullopt}, {"plant"}, std::uint64_t {1}},
        {"list", {"x"}, {}, std::vector<std::uint64_t> {1, 2}},
    };
    std::vector<StoredResult> after = before;
    after[1].artifacts = {"ctrl", std::string("null")}; // an id "null" is not the empty artifact
    after[2].value = std::vector<std::uint64_t> {1, 2, 0};
    const auto changes = diffResults(before, after);
    ASSERT_EQ(changes.size(), 3U);
    EXPECT_EQ(changes[0].metric, "breadth");
    EXPECT_FALSE(changes[0].before.has_value());
    EXPECT_EQ(changes[1].metric, "list");
    EXPECT_EQ(changes[1].before, ResultValue(std::vector<std::uint64_t> {1, 2}));
    EXPECT_EQ(changes[2].metric, "breadth");
    EXPECT_FALSE(changes[2].after.has_value());
}

} // namespace
