#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/run/MetricTask.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include "host/metric/SimpleMetric.hpp"

namespace qddash {

// Runs a simple metric's task (a code metric or a wrapper) once for each of
// its targets, each run made for its target. A feeding metric's task leaves
// its Uint64 counts and its errors in the task's feedsOut.
class PerArtifactRun {
public:
    explicit PerArtifactRun(const ModelGraph& graph) : graph_(graph) { }

    void run(const MetricTask& task, metric::SimpleMetric& simple, ReportSink& sink) const;

private:
    const ModelGraph& graph_;
};

} // namespace qddash
