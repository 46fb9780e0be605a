// An aggregation takes for each target the count its feeding run left, that
// run's error, or, where neither is there, a count it makes itself.
#include "dashboard/run/AggregationRun.hpp"

#include "tests/dashboard/run/FakeMetrics.hpp"
#include "tests/dashboard/run/RowRecorder.hpp"
#include "tests/dashboard/run/TwoRootModel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(AggregationRun, TakesTheFedCountOrErrorOrMakesTheCount)
{
    const qddash::ModelGraph graph = qdtest::twoRootModel();
    qdtest::FakeFactory factory({{u"feeder", [] { return std::make_unique<qdtest::OnePerArtifact>(); }}});
    const qddash::MetricTraits traits {"m", false, "feeder", "feeding count", false};
    const qddash::MetricHandle metric("m", 0, traits);
    qddash::MetricTask task(metric);
    task.targets = {0, 1, 2};
    task.fedIn = std::make_shared<qddash::FedCounts>(3);
    task.fedIn->counts[0] = 5;
    task.fedIn->errors.emplace(1, "no script");
    task.fedIn->made.set_value();
    qdtest::PlusHundred aggregation;
    qdtest::RowRecorder rows;
    qddash::AggregationRun(graph, factory).run(task, aggregation, rows);
    EXPECT_EQ(rows.rows,
              (std::vector<std::string> {"m = 105 on 0 for 0 ", "m raised its feeding count failed: no script for 1 ",
                                         "m = 101 on 2 for 2 "}));
}

} // namespace
