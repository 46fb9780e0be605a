// The history page of a store: which runs it shows, each metric's figures
// over them and the last difference, read back from its data blocks.

#include "dashboard/page/StoreHistory.hpp"
#include "dashboard/status/DashboardError.hpp"

#include "dashboard/store/RunStore.hpp"
#include "tests/dashboard/page/PageBlocks.hpp"
#include "tests/dashboard/store/TestStores.hpp"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using qddash::StoredResult;

// Each test gets a store of its own: addRun commits runs to it one after another, and page writes
// the history page from that store and hands back its two data blocks for the checks. Since runs
// accumulate, the order of the addRun calls decides which two runs the difference compares.
class StoreHistoryTest : public testing::Test {
protected:
    StoreHistoryTest() : fresh_(qdtest::Engine::Sqlite)
    {
        store_ = qddash::openRunStore(fresh_.target(), qddash::StoreAccess::CreateIfMissing);
    }

    // Takes the run's results as given but makes up its errors and violations from the counts
    // alone, each a copy of one fixed row. The status is stored as passed, not derived from those
    // counts, so a caller has to keep them consistent.
    void addRun(const std::string& label, const std::vector<StoredResult>& results, std::size_t errors = 0,
                std::size_t violations = 0, int status = 0)
    {
        // The run counter is the last digit of the minute, so start times are distinct and rising
        // (19:00, 19:01, ...) for up to ten runs in a test; an eleventh would give a malformed
        // time.
        store_->beginRun(qddash::RunInfo {"2026-12-23T19:0" + std::to_string(runs_++) + ":00Z", label,
                                          "models/</script>.json", std::string(64, 'b')});
        for (const StoredResult& r : results) {
            store_->addResult(r);
        }
        for (std::size_t i = 0; i < errors; ++i) {
            store_->addError(qddash::StoredError {"qdcomp.TELVAReLOC", {"f"}, "no code"});
        }
        for (std::size_t i = 0; i < violations; ++i) {
            // The value 5 over the limit 4 matches speedMore, so a run given a violation should
            // hold that result too.
            store_->addViolation(
                qddash::StoredViolation {"qdcomp.TELVARDecisions", {"speed"}, {"speed"}, std::uint64_t {5}, 4});
        }
        store_->commitRun(status);
    }

    // No labels means every run. The stream is local, so a test may add runs and ask for the page
    // again.
    std::pair<json, json> page(const std::vector<std::string>& labels = {})
    {
        std::ostringstream out;
        qddash::writeStoreHistoryPage(*store_, labels, out);
        return {qdtest::pageBlock(out.str(), "page-summary"), qdtest::pageBlock(out.str(), "page-detail")};
    }

    // Declared before store_, so the open store is destroyed before the target it was opened on.
    qdtest::FreshStore fresh_;
    std::unique_ptr<qddash::RunStore> store_;
    int runs_ = 0;
};

const StoredResult scaleDecisions {"qdcomp.TELVARDecisions", {"scale"}, {"scale"}, std::uint64_t {2}};
// Same metric and artifacts as speedMore, so 4 against 5 counts as one changed result, not as one
// gone and one new.
const StoredResult speedDecisions {"qdcomp.TELVARDecisions", {"speed"}, {"speed"}, std::uint64_t {4}};
const StoredResult speedMore {"qdcomp.TELVARDecisions", {"speed"}, {"speed"}, std::uint64_t {5}};
const StoredResult depth {"qdcomp.LayerDepth", {"<b>x</b>", std::nullopt}, {"plant"}, std::uint64_t {3}};

TEST_F(StoreHistoryTest, RunsFiguresAndTheLastDifference)
{
    addRun("r1", {scaleDecisions, speedDecisions, depth});
    addRun("r2", {scaleDecisions, speedDecisions}, 1, 0, 1);
    addRun(
        "r3",
        {scaleDecisions, speedMore, {"qdcomp.InterfacePorts", {"plant"}, {"plant"}, std::vector<std::uint64_t> {1, 2}}},
        1, 1, 3);
    const auto [summary, detail] = page();

    ASSERT_EQ(summary["runs"].size(), 3U);
    EXPECT_EQ(summary["runs"][0]["label"], "r1");
    EXPECT_EQ(summary["runs"][0]["model"], "models/</script>.json");
    EXPECT_EQ(summary["runs"][1]["errors"], 1);
    EXPECT_EQ(summary["runs"][2]["results"], 3);
    // Each run's verdict as the store keeps it.
    EXPECT_EQ(summary["runs"][0]["verdict"], json::parse(R"({"status": 0, "failing": 0, "kept": 0})"));
    EXPECT_EQ(summary["runs"][1]["verdict"], json::parse(R"({"status": 1, "failing": 0, "kept": 0})"));
    EXPECT_EQ(summary["runs"][2]["verdict"], json::parse(R"({"status": 3, "failing": 1, "kept": 0})"));
    // [results, total, greatest, lists, 90th percentile] in each run, null
    // where it has none; then the maximum where a violation broke it.
    EXPECT_EQ(summary["metrics"][0], json::parse(R"({"name": "qdcomp.TELVARDecisions",
        "series": [[2, 6, 4, 0, 4], [2, 6, 4, 0, 4], [2, 7, 5, 0, 5, 4]]})"));
    // Only r1 has this metric; the later runs hold null rather than zeros, which keeps the series
    // aligned with the runs.
    EXPECT_EQ(summary["metrics"][1],
              json::parse(R"({"name": "qdcomp.LayerDepth", "series": [[1, 3, 3, 0, 3], null, null]})"));
    // The list [1, 2] counts as a result and as a list, but adds nothing to the total, the
    // greatest or the percentile.
    EXPECT_EQ(summary["metrics"][2]["series"][2], json::parse("[1, 0, 0, 1, 0]"));

    // r2 to r3: speed's decisions changed, the ports appeared.
    const json& d = summary["difference"];
    EXPECT_EQ(d["from"], summary["runs"][1]["run"]);
    EXPECT_EQ(d["to"], summary["runs"][2]["run"]);
    EXPECT_EQ(d["changed"], 1);
    EXPECT_EQ(d["appeared"], 1);
    // The depth result vanished between r1 and r2, so it does not count here.
    EXPECT_EQ(d["disappeared"], 0);
    // Each with the delta as `diff` writes it, where both are counts.
    EXPECT_EQ(detail["changes"], json::parse(R"([[0, ["speed"], ["speed"], 4, 5, "+1", null],
        [2, ["plant"], ["plant"], null, [1, 2], null, null]])"));
}

TEST_F(StoreHistoryTest, TheNinetiethPercentileIsTheNearestRank)
{
    // 1 to 20 in some order: rank 18 is 18; eleven values: rank 10 is 10.
    std::vector<StoredResult> twenty;
    std::vector<StoredResult> eleven;
    for (std::uint64_t v = 1; v <= 20; ++v) {
        // 7 and 20 share no factor, so each value from 1 to 20 comes exactly once but out of order
        // (8, 15, 2, ...); a percentile taken without sorting would show.
        const std::uint64_t value = (v * 7) % 20 + 1;
        twenty.push_back({"qdcomp.TELVAReLOC", {"a"}, {"a"}, value});
        if (value <= 11) {
            eleven.push_back({"qdcomp.TELVAReLOC", {"a"}, {"a"}, value});
        }
    }
    addRun("twenty", twenty);
    addRun("eleven", eleven);
    const auto [summary, detail] = page();
    // The totals are 20 * 21 / 2 = 210 and 11 * 12 / 2 = 66; the ranks are 0.9 * 20 = 18 and 0.9 *
    // 11 = 9.9, rounded up to 10.
    EXPECT_EQ(summary["metrics"][0]["series"], json::parse("[[20, 210, 20, 0, 18], [11, 66, 11, 0, 10]]"));
}

TEST_F(StoreHistoryTest, LabelsChooseTheRuns)
{
    addRun("r1", {scaleDecisions, depth});
    addRun("r2", {scaleDecisions});
    addRun("r1", {speedDecisions});
    // Both runs labelled r1 are chosen, and r2 between them is left out.
    const auto [summary, detail] = page({"r1"});
    ASSERT_EQ(summary["runs"].size(), 2U);
    EXPECT_EQ(summary["runs"][1]["label"], "r1");
    // The difference is between the two chosen runs: first r1, then last r1.
    EXPECT_EQ(summary["difference"]["from"], summary["runs"][0]["run"]);
    // The scale and depth results of the first r1 are both missing from the last.
    EXPECT_EQ(summary["difference"]["disappeared"], 2);
    EXPECT_EQ(detail["changes"][0], json::parse(R"([0, ["speed"], ["speed"], null, 4, null, null])"));

    // One unknown label fails the whole request, although r1 alone would match.
    EXPECT_THAT(
        [&] {
            page({"r1", "no such label"});
        },
        testing::Throws<qddash::DashboardError>(
            testing::Property(&qddash::DashboardError::getCategory, qddash::ErrorCategory::Usage)));
}

TEST_F(StoreHistoryTest, OneRunHasNoDifferenceAndNoRunIsAnEmptyHistory)
{
    {
        // An empty store still gives a page, with an empty list of runs but a null difference.
        const auto [summary, detail] = page();
        EXPECT_EQ(summary["runs"], json::array());
        EXPECT_EQ(summary["difference"], nullptr);
    }
    // A run with an empty label is shown too when no labels are asked for.
    addRun("", {depth});
    const auto [summary, detail] = page();
    EXPECT_EQ(summary["runs"].size(), 1U);
    EXPECT_EQ(summary["difference"], nullptr);
    EXPECT_EQ(detail["changes"], json::array());
}

} // namespace
