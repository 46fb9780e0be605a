// The README's picture step on the bundled example: the DOT file that
// qd-dashboard writes renders with Graphviz's dot, and the drawing shows
// every artifact and item of the query.

#include "tests/tools/DashboardProcess.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qdtest::dashboard;
using qdtest::Outcome;
using qdtest::readFile;
using qdtest::runProgram;
using qdtest::Scratch;

namespace {

TEST(DashboardPicture, RendersWithDotShowingEveryNode)
{
    const std::string dot = QD_DOT_PATH;
    ASSERT_FALSE(dot.empty()) << "Graphviz's dot was not found when the build was configured; "
                                 "scripts/install-deps installs it (the Debian package graphviz)";
    const Scratch scratch;
    const std::string picture = scratch.file("plant.dot");
    const Outcome run = dashboard({"run", "--metric", "qdcomp.LayerDepth", "--dot", picture});
    ASSERT_EQ(run.status, 0) << run.err;
    const Outcome svg = runProgram(dot, {"-Tsvg", picture});
    ASSERT_EQ(svg.status, 0) << svg.err;
    EXPECT_NE(svg.out.find("<svg"), std::string::npos) << svg.out;

    const nlohmann::json model = nlohmann::json::parse(readFile(QD_EXAMPLE_MODEL));
    std::vector<std::string> ids = model.at("query").at("artifacts").get<std::vector<std::string>>();
    for (const nlohmann::json& item : model.at("items")) {
        ids.push_back(item.at("id").get<std::string>());
    }
    ASSERT_GE(ids.size(), 15U);
    for (const std::string& id : ids) {
        // Graphviz titles each node's group with its name and writes the
        // label's first line, the id, as a text of its own.
        EXPECT_NE(svg.out.find("<title>" + id + "</title>"), std::string::npos) << id;
        EXPECT_NE(svg.out.find(">" + id + "</text>"), std::string::npos) << id;
    }
}

} // namespace
