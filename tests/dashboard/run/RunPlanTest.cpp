// A run plan cuts the per-artifact runs into slices, each with its own
// algorithm; gives an aggregation the counts of the last run before it of the
// metric that feeds it; and keeps a run that cannot be set up as one task
// holding its error.
#include "dashboard/run/RunPlan.hpp"

#include "tests/dashboard/run/FakeMetrics.hpp"
#include "tests/dashboard/run/MetricHandles.hpp"
#include "tests/dashboard/run/RowRecorder.hpp"

#include "dashboard/catalog/MetricCatalog.hpp"
#include "dashboard/model/ModelDescription.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// `functions` functions and one graph root above them.
qddash::ModelGraph functionsModel(std::size_t functions)
{
    // The root is listed first, so function f0 is the second artifact and f<i> is at position i +
    // 1. The slice test counts on this when it expects sliceSize + 1 as its last target.
    std::string artifacts = R"({"id": "top", "type": "qd_model"})";
    std::string relationships;
    for (std::size_t i = 0; i < functions; ++i) {
        const std::string id = "f" + std::to_string(i);
        artifacts += R"(, {"id": ")" + id + R"(", "type": "m_func", "code": "x = 1"})";
        // The comma is left out before the first relationship only, since JSON allows no leading
        // comma. The artifacts need no such case: "top" always stands before them.
        relationships += std::string(i == 0 ? "" : ", ") + R"({"source": "top", "destination": ")" + id + "\"}";
    }
    return qddash::ModelGraph(qddash::readModelDescription(R"({"artifacts": [)" + artifacts + R"(], "relationships": [)"
                                                               + relationships + "]}",
                                                           "m.json"),
                              "m.json");
}

qdtest::FakeFactory factory()
{
    const auto simple = [] { return std::make_unique<qdtest::OnePerArtifact>(); };
    // PlusHundred stands under two ids: the complexity metric, which the decision count feeds, and
    // "unfed", for which the plan finds no feeding metric. An id absent from this table, such as
    // "missing", makes a run without an algorithm.
    return qdtest::FakeFactory({
        {u"graph", [] { return std::make_unique<qdtest::CountingGraphMetric>(); }},
        {u"simple", simple},
        {qddash::wideMetricID(qddash::metricid::telvarDecisions), simple},
        {qddash::wideMetricID(qddash::metricid::cyclomaticComplexity),
         [] { return std::make_unique<qdtest::PlusHundred>(); }},
        {u"unfed", [] { return std::make_unique<qdtest::PlusHundred>(); }},
    });
}

std::vector<std::string> errorsOf(const qddash::MetricTask& task)
{
    qdtest::RowRecorder rows;
    task.rows->replay(rows);
    return rows.rows;
}

TEST(RunPlan, SlicesPerArtifactRunsAndFeedsTheAggregationFromTheRunBefore)
{
    // One function more than a slice holds, so a per-artifact run splits into a full slice and a
    // slice with a single target.
    const qddash::ModelGraph graph = functionsModel(qddash::RunPlan::sliceSize + 1);
    qdtest::FakeFactory made = factory();
    const std::vector<qddash::MetricHandle> metrics
        = qdtest::handlesOf({std::string(qddash::metricid::cyclomaticComplexity), "graph",
                             std::string(qddash::metricid::telvarDecisions), "simple"});
    // The complexity metric runs first and last, on either side of the decision count, so one plan
    // shows it both without and with a feed.
    const qddash::RunPlan plan(made, graph, {{metrics[0]}, {metrics[1]}, {metrics[2]}, {metrics[3]}, {metrics[0]}});

    ASSERT_EQ(plan.size(), 9U);
    // Four per-artifact runs of two slices and one graph run of a single task make 4 * 2 + 1 = 9
    // tasks, laid out in run order.
    const std::vector<std::size_t> runOf {0, 0, 1, 2, 2, 3, 3, 4, 4};
    for (std::size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan.getRunOf(i), runOf[i]) << i;
    }
    EXPECT_TRUE(plan.getTask(2).isGraph());
    EXPECT_EQ(plan.getTask(3).targets.size(), qddash::RunPlan::sliceSize);
    EXPECT_EQ(plan.getTask(4).targets, (std::vector<std::size_t> {qddash::RunPlan::sliceSize + 1}));
    EXPECT_NE(plan.getTask(3).algorithm, plan.getTask(4).algorithm);
    // With no decision count before it, the first complexity run is fed by nothing.
    EXPECT_EQ(plan.getTask(0).fedIn, nullptr);
    // Slices are fed pairwise: tasks 3 and 4 count decisions for tasks 7 and 8, and the pointers
    // must be the same object. Tasks 5 and 6 belong to "simple", which feeds nothing.
    for (std::size_t slice = 0; slice < 2; ++slice) {
        // Without this check the comparison below would also hold if both pointers were null.
        ASSERT_NE(plan.getTask(3 + slice).feedsOut, nullptr);
        EXPECT_EQ(plan.getTask(7 + slice).fedIn, plan.getTask(3 + slice).feedsOut) << slice;
        EXPECT_EQ(plan.getTask(5 + slice).feedsOut, nullptr) << slice;
    }
}

TEST(RunPlan, ARunThatCannotBeSetUpIsOneTaskWithItsError)
{
    const qddash::ModelGraph graph = functionsModel(3);
    qdtest::FakeFactory made = factory();
    const std::vector<qddash::MetricHandle> metrics = qdtest::handlesOf({"missing", "unfed"});
    const qddash::RunPlan plan(made, graph, {{metrics[0]}, {metrics[1]}});
    ASSERT_EQ(plan.size(), 2U);
    // Nothing follows "for " because the error carries no artifact indices.
    EXPECT_EQ(errorsOf(plan.getTask(0)), (std::vector<std::string> {"missing raised no such algorithm for "}));
    EXPECT_EQ(errorsOf(plan.getTask(1)),
              (std::vector<std::string> {"unfed raised the aggregation has no metric that feeds it for "}));
    EXPECT_FALSE(plan.getTask(1).algorithm);
}

} // namespace
