#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/run/MetricTask.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include "host/metric/AggregationMetric.hpp"
#include "host/metric/IAlgorithmFactory.hpp"

namespace qddash {

// Runs an aggregation's task once for each of its targets, over the result
// of the metric that feeds it (the fedBy trait) for that target: the count a
// run of that metric before it left in the task's fedIn, or, where there is
// none, one it makes itself with the factory's algorithm of that metric.
class AggregationRun {
public:
    AggregationRun(const ModelGraph& graph, metric::IAlgorithmFactory& factory) : graph_(graph), factory_(factory) { }

    void run(const MetricTask& task, metric::AggregationMetric& aggregation, ReportSink& sink) const;

private:
    const ModelGraph& graph_;
    metric::IAlgorithmFactory& factory_;
};

} // namespace qddash
