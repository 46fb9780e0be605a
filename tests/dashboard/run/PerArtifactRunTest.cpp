// A per-artifact run gives a row for each target, an error row where the
// metric raises, and, for a metric that feeds another, leaves its counts
// and errors by position in the slice.
#include "dashboard/run/PerArtifactRun.hpp"

#include "tests/dashboard/run/FakeMetrics.hpp"
#include "tests/dashboard/run/RowRecorder.hpp"
#include "tests/dashboard/run/TwoRootModel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(PerArtifactRun, GivesARowForEachTargetAndLeavesTheFedCounts)
{
    const qddash::ModelGraph graph = qdtest::twoRootModel();
    const qddash::MetricHandle metric("m", 0);
    qddash::MetricTask task(metric);
    task.targets = {0, 1, 2};
    task.feedsOut = std::make_shared<qddash::FedCounts>(3);
    qdtest::OnePerArtifact simple;
    simple.failAt = &graph.getArtifacts()[1];
    qdtest::RowRecorder rows;
    qddash::PerArtifactRun(graph).run(task, simple, rows);
    EXPECT_EQ(rows.rows,
              (std::vector<std::string> {"m = 1 on 0 for 0 ", "m raised no count here for 1 ", "m = 1 on 2 for 2 "}));
    EXPECT_EQ(task.feedsOut->counts,
              (std::vector<std::optional<std::uint64_t>> {std::uint64_t {1}, std::nullopt, std::uint64_t {1}}));
    EXPECT_EQ(task.feedsOut->errors, (std::map<std::size_t, std::string> {{1, "no count here"}}));
}

} // namespace
