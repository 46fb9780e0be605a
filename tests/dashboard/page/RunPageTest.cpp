// The run page as a file: one document whose only scripts and style sheet
// are its own, whatever the model's texts hold, with the run's rows and the
// hierarchy in its data block as node indices into one table of ids.

#include "dashboard/page/RunPage.hpp"

#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/report/HierarchyLayers.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

using nlohmann::json;
using qddash::NodeIndex;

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

    // The page of the rows `feed` gives, and its data object.
    template <typename Feed>
    json page(const Feed& feed)
    {
        qddash::RunPage page(out_, graph_, layers_, "models/</title>.json");
        feed(page);
        page.finish();
        const std::string text = out_.str();
        const std::string open = "<script type=\"application/json\" id=\"page-data\">";
        const std::size_t begin = text.find(open);
        EXPECT_NE(begin, std::string::npos);
        const std::size_t end = text.find("</script>", begin);
        return json::parse(text.substr(begin + open.size(), end - begin - open.size()));
    }

    qddash::ModelGraph graph_;
    qddash::HierarchyLayers layers_;
    std::ostringstream out_;
};

TEST_F(RunPageTest, HostileTextsStayInsideTheDataBlock)
{
    const json data = page([&](qddash::RunPage& p) {
        p.addResult("<script>m</script>", std::uint64_t {3}, {0, 1}, {0});
        p.addError("qdcomp.TELVAReLOC", {1}, "failed near </script><!-- & \u2028");
    });
    const std::string text = out_.str();
    // The page's own two scripts (data and code) and style sheet, no more.
    EXPECT_EQ(occurrences(text, "<script"), 2U);
    EXPECT_EQ(occurrences(text, "</script>"), 2U);
    EXPECT_EQ(occurrences(text, "</style>"), 1U);
    EXPECT_EQ(occurrences(text, "<!--"), 0U);
    EXPECT_EQ(occurrences(text, "\u2028"), 0U);

    EXPECT_EQ(data["title"], "models/</title>.json");
    EXPECT_EQ(data["ids"], json::parse(R"(["</script><script>window.pwned=1</script>", "<!--a", "q\"'&amp;",
                                            "<b>note</b>"])"));
    EXPECT_EQ(data["addresses"], json::parse(R"(["</style><b>M</b>", "f\u2028g", ""])"));
    EXPECT_EQ(data["typeNames"][data["types"][2].get<int>()], "<i>sub</i>");
    EXPECT_EQ(data["metrics"], json::parse(R"(["<script>m</script>", "qdcomp.TELVAReLOC"])"));
    EXPECT_EQ(data["errors"], json::parse(R"([[1, [1], "failed near </script><!-- & \u2028"]])"));
    // The code once, by the artifact's node.
    EXPECT_EQ(data["code"], json::parse("[1, 0]"));
    EXPECT_EQ(data["texts"][0], "function y = f(x)\n  y = '</script><img src=x onerror=alert(1)>'\nend");
}

TEST_F(RunPageTest, RowsAndHierarchyAsNodeIndices)
{
    const json data = page([&](qddash::RunPage& p) {
        layers_.addResult("qdcomp.LayerDepth", std::uint64_t {2}, {2, 0}, {0});
        layers_.addResult("qdcomp.LayerBreadth", std::uint64_t {2}, {0, 1, 2}, {0});
        p.addResult("qdcomp.LayerBreadth", std::uint64_t {2}, {0, 1, 2}, {0});
        // The empty artifact; a count JavaScript cannot hold exactly; a list.
        p.addResult("x", std::uint64_t {9007199254740991}, {qddash::ModelGraph::noNode}, {1});
        p.addResult("x", std::uint64_t {9007199254740992}, {}, {2});
        p.addResult("qdcomp.LayerBreadth", std::vector<std::uint64_t> {1, UINT64_MAX}, {3}, {});
    });
    // [metric, value, artifacts, for]
    EXPECT_EQ(data["results"], json::parse(R"([[0, 2, [0, 1, 2], [0]], [1, 9007199254740991, [null], [1]],
                                               [1, "9007199254740992", [], [2]],
                                               [0, [1, "18446744073709551615"], [3], []]])"));
    EXPECT_EQ(data["artifactCount"], 3);
    EXPECT_EQ(data["depth"], json::parse("[1, -1, 2, -1]"));
    EXPECT_EQ(data["breadth"], json::parse("[2, -1, -1, -1]"));
    // The relationships as [source, destination] pairs, the kind 2 of the
    // first and the unconnected third; roots derived from the file.
    EXPECT_EQ(data["edges"], json::parse("[0, 1, 0, 2, 2, 3]"));
    EXPECT_EQ(data["kinds"], json::parse("[0, 2]"));
    EXPECT_EQ(data["loose"], json::parse("[2]"));
    EXPECT_EQ(data["roots"], json::parse("[0]"));
    // The query's artifacts that no hierarchy row numbers, as the picture
    // draws them dashed.
    EXPECT_EQ(data["references"], json::parse("[1]"));
}

} // namespace
