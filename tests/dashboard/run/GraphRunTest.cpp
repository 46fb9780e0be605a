// A graph metric runs once on the whole query, or once below each root where
// it measures at the first root alone; a graph wrapper below each root it has
// an answer for. A run that raises at one root leaves the others.
#include "dashboard/run/GraphRun.hpp"

#include "tests/dashboard/run/FakeMetrics.hpp"
#include "tests/dashboard/run/RowRecorder.hpp"
#include "tests/dashboard/run/TwoRootModel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The rows of `algorithm`'s task with `traits`, named or not.
std::vector<std::string> rowsOf(const qddash::ModelGraph& graph, qdtest::CountingGraphMetric& algorithm,
                                const qddash::MetricTraits& traits, bool named = false)
{
    const qddash::MetricHandle metric("m", 0, traits);
    qddash::MetricTask task(metric);
    task.named = named;
    task.wrapper = dynamic_cast<const metric::tl::TELVARImplementedAlgorithmMixin*>(&algorithm);
    qdtest::RowRecorder rows;
    qddash::GraphRun(graph).run(task, algorithm, rows);
    return rows.rows;
}

const qddash::MetricTraits wholeQuery {};
const qddash::MetricTraits eachRoot {"m", true, {}, {}, false};

TEST(GraphRun, RunsOnTheWholeQueryOrBelowEachRoot)
{
    const qddash::ModelGraph graph = qdtest::twoRootModel();
    qdtest::CountingGraphMetric metric;
    EXPECT_EQ(rowsOf(graph, metric, wholeQuery), (std::vector<std::string> {"m = 5 on 0 1 2 3 4 for 0 1 "}));
    EXPECT_EQ(rowsOf(graph, metric, eachRoot),
              (std::vector<std::string> {"m = 2 on 0 2 for 0 ", "m = 2 on 1 3 for 1 "}));
}

TEST(GraphRun, AWrapperRunsBelowTheRootsItHasAnAnswerFor)
{
    const qddash::ModelGraph graph = qdtest::twoRootModel();
    qdtest::CountingGraphWrapper answered(u"fn");
    EXPECT_EQ(rowsOf(graph, answered, wholeQuery), (std::vector<std::string> {"m = 2 on 1 3 for 1 "}));
    qdtest::CountingGraphWrapper unanswered(u"other");
    EXPECT_TRUE(rowsOf(graph, unanswered, wholeQuery).empty());
    EXPECT_EQ(rowsOf(graph, unanswered, wholeQuery, true).size(), 2U);
}

TEST(GraphRun, ARunThatRaisesAtOneRootLeavesTheOthers)
{
    const qddash::ModelGraph graph = qdtest::twoRootModel();
    qdtest::CountingGraphMetric metric;
    const alm::Item first = graph.getQuery().getRootItems()[0];
    metric.failAt = &first;
    EXPECT_EQ(rowsOf(graph, metric, eachRoot),
              (std::vector<std::string> {"m raised no run at this root for 0 ", "m = 2 on 1 3 for 1 "}));
    EXPECT_EQ(rowsOf(graph, metric, wholeQuery), (std::vector<std::string> {"m raised no run at this root for 0 1 "}));
}

} // namespace
