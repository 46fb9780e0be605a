// The run page as a file: one document whose only scripts and style sheet
// are its own, whatever the model's texts hold, with the run's rows and the
// hierarchy in its data block as node indices into one table of ids.

#include "dashboard/page/RunPage.hpp"

#include "dashboard/limits/Limits.hpp"
#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/report/HierarchyLayers.hpp"
#include "tests/dashboard/page/PageBlocks.hpp"
#include "tests/dashboard/run/MetricHandles.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using qddash::NodeIndex;
using qdtest::numbers;
using qdtest::texts;

// Ids, types, addresses and code that try to end every element they could
// stand in.
const char* const hostileModel = R"({
  "artifacts": [
    {"id": "</script><script>window.pwned=1</script>", "type": "qd_model", "address": "</style><b>M</b>"},
    {"id": "<!--a", "type": "m_func", "address": "f\u2028g",
     "code": "function y = f(x)\n  y = '</script><img src=x onerror=alert(1)>'\nend"},
    {"id": "q\"'&amp;", "type": "<i>sub</i>", "address": ""}
  ],
  "items": [{"id": "<b>note</b>"}],
  "relationships": [{"source": "</script><script>window.pwned=1</script>", "destination": "<!--a", "kind": 2},
                    {"source": "</script><script>window.pwned=1</script>", "destination": "q\"'&amp;"},
                    {"source": "q\"'&amp;", "destination": "<b>note</b>", "connected": false}]
})";

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class RunPageTest : public testing::Test {
protected:
    RunPageTest() : graph_(qddash::readModelDescription(hostileModel, "m.json"), "m.json"), layers_(graph_) { }

    // The page of the rows `feed` gives; its summary and detail blocks.
    template <typename Feed>
    std::pair<json, json> page(const Feed& feed, const qddash::Limits& limits = {})
    {
        qddash::RunPage page(out_, graph_, layers_, "models/</title>.json");
        page.setLimits(limits);
        feed(page);
        page.finish();
        return {qdtest::pageBlock(out_.str(), "page-summary"), qdtest::pageBlock(out_.str(), "page-detail")};
    }

    qddash::ModelGraph graph_;
    qddash::HierarchyLayers layers_;
    std::ostringstream out_;
};

TEST_F(RunPageTest, HostileTextsStayInsideTheDataBlocks)
{
    const auto [summary, detail] = page([&](qddash::RunPage& p) {
        p.addResult(qdtest::metric("<script>m</script>"), std::uint64_t {3}, {0, 1}, {0});
        p.addError(qdtest::metric("qdcomp.TELVAReLOC"), {1}, "failed near </script><!-- & \u2028");
    });
    const std::string text = out_.str();
    // The page's own three scripts (summary, code, detail) and style sheet.
    EXPECT_EQ(occurrences(text, "<script"), 3U);
    EXPECT_EQ(occurrences(text, "</script>"), 3U);
    EXPECT_EQ(occurrences(text, "</style>"), 1U);
    EXPECT_EQ(occurrences(text, "<!--"), 0U);
    EXPECT_EQ(occurrences(text, "\u2028"), 0U);

    EXPECT_EQ(summary["title"], "models/</title>.json");
    EXPECT_EQ(summary["metrics"][0]["name"], "<script>m</script>");
    EXPECT_EQ(summary["metrics"][1]["name"], "qdcomp.TELVAReLOC");
    EXPECT_EQ(
        texts(detail, "id"),
        (std::vector<std::string> {"</script><script>window.pwned=1</script>", "<!--a", "q\"'&amp;", "<b>note</b>"}));
    EXPECT_EQ(texts(detail, "address"), (std::vector<std::string> {"</style><b>M</b>", "f\u2028g", ""}));
    EXPECT_EQ(detail["typeNames"][numbers(detail["types"])[2]], "<i>sub</i>");
    EXPECT_EQ(detail["errors"], json::parse(R"([[1, [1], "failed near </script><!-- & \u2028"]])"));
    // The code once, by the artifact's node.
    EXPECT_EQ(numbers(detail["code"]), (std::vector<std::uint32_t> {1, 0}));
    EXPECT_EQ(detail["texts"][0], "function y = f(x)\n  y = '</script><img src=x onerror=alert(1)>'\nend");
}

TEST_F(RunPageTest, RowsAndHierarchyAsNumbers)
{
    const auto [summary, detail] = page([&](qddash::RunPage& p) {
        layers_.addResult(qdtest::metric("qdcomp.LayerDepth"), std::uint64_t {2}, {2, 0}, {0});
        layers_.addResult(qdtest::metric("qdcomp.LayerBreadth"), std::uint64_t {2}, {0, 1, 2}, {0});
        p.addResult(qdtest::metric("qdcomp.LayerBreadth"), std::uint64_t {2}, {0, 1, 2}, {0});
        // The empty artifact; the largest value the list holds and the
        // first it does not; a count JavaScript cannot hold exactly; a list.
        p.addResult(qdtest::metric("x"), std::uint64_t {7}, {qddash::noNode}, {1});
        p.addResult(qdtest::metric("x"), std::uint64_t {UINT32_MAX - 1}, {2}, {2});
        p.addResult(qdtest::metric("x"), std::uint64_t {UINT32_MAX}, {2}, {2});
        p.addResult(qdtest::metric("x"), std::uint64_t {9007199254740992}, {}, {});
        p.addResult(qdtest::metric("qdcomp.LayerBreadth"), std::vector<std::uint64_t> {1, UINT64_MAX}, {3}, {});
    });
    // metric, value + 1 (0: big), count, nodes + 1 (0: none), 0 (for the
    // same) or count + 1, for...
    EXPECT_EQ(numbers(detail["rows"]), (std::vector<std::uint32_t> {0, 3,          3, 1, 2, 3, 2, 1, //
                                                                    1, 8,          1, 0, 2, 2, //
                                                                    1, UINT32_MAX, 1, 3, 0, //
                                                                    1, 0,          1, 3, 0, //
                                                                    1, 0,          0, 0, //
                                                                    0, 0,          1, 4, 1}));
    EXPECT_EQ(detail["bigValues"], json::parse(R"({"3": 4294967295, "4": "9007199254740992",
                                                   "5": [1, "18446744073709551615"]})"));
    EXPECT_EQ(summary["artifacts"], 3);
    EXPECT_EQ(summary["results"], 6);
    EXPECT_EQ(summary["metrics"][0], json::parse(R"({"name": "qdcomp.LayerBreadth", "results": 2, "errors": 0,
        "lists": 1, "limit": null, "violations": 0, "values": {"min": 2, "max": 2, "bars": [[2, 2, 1]]},
        "worst": [[5, [1, "18446744073709551615"], 3, "<b>note</b>", null],
                  [0, 2, 0, "</script><script>window.pwned=1</script>", "</style><b>M</b>"]]})"));
    // Plus 1, 0 for none.
    EXPECT_EQ(numbers(detail["depth"]), (std::vector<std::uint32_t> {2, 0, 3, 0}));
    EXPECT_EQ(numbers(detail["breadth"]), (std::vector<std::uint32_t> {3, 0, 0, 0}));
    // The relationships as source, destination pairs, the kind 2 of the
    // first and the unconnected third; roots derived from the file.
    EXPECT_EQ(numbers(detail["edges"]), (std::vector<std::uint32_t> {0, 1, 0, 2, 2, 3}));
    EXPECT_EQ(numbers(detail["kinds"]), (std::vector<std::uint32_t> {0, 2}));
    EXPECT_EQ(numbers(detail["loose"]), (std::vector<std::uint32_t> {2}));
    EXPECT_EQ(detail["roots"], json::parse("[0]"));
    // The query's artifacts that no hierarchy row numbers, as the picture
    // draws them dashed.
    EXPECT_EQ(numbers(detail["references"]), (std::vector<std::uint32_t> {1}));
}

TEST_F(RunPageTest, EachMetricNamesItsFiveWorstResults)
{
    const auto [summary, detail] = page([&](qddash::RunPage& p) {
        // Rows 0 to 6; the highest first, ties in the order of the nodes
        // they are about (the first artifact, else the first `for`), then
        // of the rows.
        p.addResult(qdtest::metric("m"), std::uint64_t {1}, {0}, {0});
        p.addResult(qdtest::metric("m"), std::uint64_t {7}, {2}, {2});
        p.addResult(qdtest::metric("m"), std::uint64_t {7}, {}, {1});
        p.addResult(qdtest::metric("m"), std::uint64_t {7}, {qddash::noNode}, {0});
        p.addResult(qdtest::metric("m"), std::uint64_t {9}, {1}, {1});
        p.addResult(qdtest::metric("m"), std::uint64_t {7}, {1, 0}, {0});
        p.addResult(qdtest::metric("m"), std::uint64_t {0}, {0}, {0});
    });
    std::vector<std::size_t> rows;
    for (const json& entry : summary["metrics"][0]["worst"]) {
        rows.push_back(entry[0].get<std::size_t>());
    }
    EXPECT_EQ(rows, (std::vector<std::size_t> {4, 2, 5, 1, 3}));
    EXPECT_EQ(summary["metrics"][0]["worst"][0], json::parse(R"([4, 9, 1, "<!--a", "f\u2028g"])"));
    // The empty artifact has no node, id or address.
    EXPECT_EQ(summary["metrics"][0]["worst"][4], json::parse("[3, 7, null, null, null]"));
}

TEST_F(RunPageTest, ResultsAboveTheirLimitAreMarked)
{
    qddash::Limits limits;
    limits.addOption("d=2");
    limits.addOption("unused=1");
    const auto [summary, detail] = page(
        [&](qddash::RunPage& p) {
            p.addResult(qdtest::metric("d"), std::uint64_t {2}, {0}, {0});
            p.addResult(qdtest::metric("e"), std::uint64_t {9}, {0}, {0});
            p.addResult(qdtest::metric("d"), std::uint64_t {3}, {1}, {1});
            // A list is above when one of its counts is.
            p.addResult(qdtest::metric("d"), std::vector<std::uint64_t> {1, 5}, {2}, {2});
        },
        limits);
    EXPECT_EQ(summary["limited"], true);
    EXPECT_EQ(summary["violations"], 2);
    EXPECT_EQ(summary["metrics"][0]["limit"], 2);
    EXPECT_EQ(summary["metrics"][0]["violations"], 2);
    EXPECT_EQ(summary["metrics"][1]["limit"], nullptr);
    EXPECT_EQ(numbers(detail["over"]), (std::vector<std::uint32_t> {2, 3}));

    out_.str("");
    const auto [unlimited, none]
        = page([&](qddash::RunPage& p) { p.addResult(qdtest::metric("d"), std::uint64_t {3}, {0}, {0}); });
    EXPECT_EQ(unlimited["limited"], false);
    EXPECT_EQ(numbers(none["over"]), std::vector<std::uint32_t> {});
}

// A gated run's page marks the check's violations, not its own reading of
// the maximum: one under it (an increase) too, each found at its row among
// rows of the same metric before and after it.
TEST_F(RunPageTest, AGatedRunMarksTheChecksViolationsWithTheirClasses)
{
    qddash::Limits limits;
    limits.addOption("d=2");
    qddash::RunRecord baseline;
    baseline.id = 7;
    baseline.info.label = "mon";
    baseline.info.time = "2026-12-28T09:00:00Z";
    qddash::Violation kept {
        "d", std::uint64_t {3}, {0}, {0}, 2, qddash::ViolationClass::Kept, qddash::LimitRule::Max, std::uint64_t {3}};
    qddash::Violation rose {"d",
                            std::uint64_t {2},
                            {2},
                            {2},
                            1,
                            qddash::ViolationClass::Worse,
                            qddash::LimitRule::Increase,
                            std::uint64_t {0}};
    const std::vector<qddash::Violation> violations {kept, rose};
    const auto [summary, detail] = page(
        [&](qddash::RunPage& p) {
            p.setBaseline(baseline);
            p.addResult(qdtest::metric("d"), std::uint64_t {3}, {0}, {0});
            p.addResult(qdtest::metric("d"), std::uint64_t {2}, {1}, {1});
            p.addResult(qdtest::metric("e"), std::uint64_t {9}, {2}, {2});
            p.addResult(qdtest::metric("d"), std::uint64_t {2}, {2}, {2});
            p.setViolations(violations);
        },
        limits);
    EXPECT_EQ(numbers(detail["over"]), (std::vector<std::uint32_t> {0, 3}));
    EXPECT_EQ(numbers(detail["classes"]), (std::vector<std::uint32_t> {3, 2}));
    EXPECT_EQ(summary["violations"], 2);
    EXPECT_EQ(summary["metrics"][0]["classes"], json::parse("[0, 1, 1]"));
    const json& gate = summary["gate"];
    EXPECT_EQ(gate["passed"], false);
    EXPECT_EQ(gate["baseline"], json::parse(R"({"run": 7, "label": "mon", "time": "2026-12-28T09:00:00Z"})"));
    EXPECT_EQ((std::vector<int> {gate["new"], gate["worse"], gate["kept"], gate["failing"]}),
              (std::vector<int> {0, 1, 1, 1}));
    // [row, metric, class, value, limit, baseline value, node, id, address]
    ASSERT_EQ(gate["failingList"].size(), 1U);
    EXPECT_EQ(gate["failingList"][0][0], 3);
    EXPECT_EQ(gate["failingList"][0][2], "worse");
    EXPECT_EQ(gate["failingList"][0][4], 1);
    EXPECT_EQ(gate["failingList"][0][5], 0);
    EXPECT_EQ(gate["failingList"][0][7], "q\"'&amp;");

    // A violation that no row of the run has is a fault of the wiring.
    out_.str("");
    EXPECT_THROW(page(
                     [&](qddash::RunPage& p) {
                         p.setBaseline(baseline);
                         p.addResult(qdtest::metric("d"), std::uint64_t {3}, {1}, {1});
                         p.setViolations(violations);
                     },
                     limits),
                 std::logic_error);
}

} // namespace
