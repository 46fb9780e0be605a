#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/run/MetricTask.hpp"
#include "dashboard/run/RootQueries.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include "host/alm/Item.hpp"
#include "host/alm/gdb/QueryResult.hpp"
#include "host/metric/GraphMetric.hpp"

#include <memory>
#include <mutex>

namespace qddash {

// Runs a graph metric's task: once on the whole query, made for its roots.
// A metric that measures at the query's first root alone (the eachRoot
// trait, and every graph wrapper) runs once for each root instead, on the
// part of the query below it; a wrapper for the roots with a recorded answer
// (answeredTargets). Several threads may run tasks at once.
class GraphRun {
public:
    explicit GraphRun(const ModelGraph& graph);
    ~GraphRun();

    GraphRun(const GraphRun&) = delete;
    GraphRun& operator=(const GraphRun&) = delete;

    void run(const MetricTask& task, metric::GraphMetric& graphMetric, ReportSink& sink);

private:
    alm::gdb::QueryResult queryBelow(const alm::Item& root);

    const ModelGraph& graph_;
    // Made by the first run that needs it; the runs use it in turn.
    std::mutex rootQueriesMutex_;
    std::unique_ptr<RootQueries> rootQueries_;
};

} // namespace qddash
