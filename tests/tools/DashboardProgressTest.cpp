// The progress qd-dashboard shows on a terminal (a pseudo-terminal the test
// reads): every phase from starting the service to storing the run, each
// metric with its own counts, and nothing where it would mix with output on
// the same terminal or where standard error is no terminal.

#include "tests/tools/DashboardProcess.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qdtest::dashboard;
using qdtest::dashboardOnTerminal;
using qdtest::Outcome;
using qdtest::Scratch;

namespace {

const std::string clearLine = "\r\033[K";

TEST(DashboardProgress, ShowsEachPhaseAndEachMetricsOwnCount)
{
    const Scratch scratch;
    const std::string picture = scratch.file("plant.dot");
    const std::string store = scratch.file("runs.db");
    const Outcome o = dashboardOnTerminal(
        {"run", "--metric", "QuadrelBlockCount", "--metric", "qdcomp.TELVAReLOC", "--dot", picture, "--store", store},
        false);
    ASSERT_EQ(o.status, 0) << o.err;
    // In this order; the picture adds both hierarchy metrics' runs.
    // QuadrelBlockCount has one result on the example and TELVAReLOC five of
    // its own (six would be the two together).
    const std::vector<std::string> lines = {
        "qd-dashboard: starting the algorithm service",
        "qd-dashboard: reading ",
        "qd-dashboard: loading 16 artifacts into the artifact database",
        "qd-dashboard: [1/4] QuadrelBlockCount: 1 result, 0 errors",
        "qd-dashboard: [2/4] qdcomp.TELVAReLOC: 5 results, 0 errors",
        "qd-dashboard: writing the report to standard output",
        "qd-dashboard: writing the picture to " + picture,
        "qd-dashboard: storing the run in " + store,
        // A message of its own starts on a cleared line.
        clearLine + "qd-dashboard: stored as run 1 in " + store + "\r\n",
    };
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = o.err.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\nafter " << at << " of\n" << o.err;
        at = found + line.size();
    }
    EXPECT_EQ(at, o.err.size()) << o.err;
    EXPECT_EQ(o.err.find("TELVAReLOC: 6 results"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("1 results"), std::string::npos) << o.err;
}

TEST(DashboardProgress, KeepsOutOfOutputOnTheSameTerminal)
{
    // The table on the terminal too: the line is cleared before its first row
    // and not drawn again.
    const Outcome table = dashboardOnTerminal({"run", "--metric", "qdcomp.LayerDepth"}, true);
    ASSERT_EQ(table.status, 0) << table.err;
    const std::size_t header = table.err.find("metric ");
    ASSERT_NE(header, std::string::npos) << table.err;
    EXPECT_EQ(table.err.substr(header - clearLine.size(), clearLine.size()), clearLine) << table.err;
    EXPECT_EQ(table.err.find('\033', header), std::string::npos) << table.err;
    // JSON on the same terminal streams, so no progress at all.
    const Outcome json = dashboardOnTerminal({"run", "--format", "json", "--metric", "qdcomp.LayerDepth"}, true);
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.err.find("qd-dashboard:"), std::string::npos) << json.err;
    EXPECT_EQ(json.err.find('\033'), std::string::npos) << json.err;
    // Standard error not a terminal: none.
    const Outcome piped = dashboard({"run", "--metric", "qdcomp.LayerDepth"});
    EXPECT_EQ(piped.err, "");
}

} // namespace
