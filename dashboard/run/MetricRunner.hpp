#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/run/AggregationRun.hpp"
#include "dashboard/run/GraphRun.hpp"
#include "dashboard/run/PerArtifactRun.hpp"
#include "dashboard/run/RunPlan.hpp"
#include "dashboard/sink/ReportSink.hpp"
#include "dashboard/sink/RowBuffer.hpp"

#include "host/metric/IAlgorithmFactory.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qddash {

// Runs metrics on a model: plans the runs (RunPlan), runs the plan's tasks
// as their families are run (GraphRun, PerArtifactRun, AggregationRun) and
// hands their rows on in order (OrderedExecutor).
// A run that raises becomes an error row and the others still run; a run's
// results reach the sink only once the run has succeeded. Every row names
// the artifacts its run was made for: the artifact of a per-artifact run,
// the query's roots for a graph metric's one run on the whole query.
//
// The runs are independent (the algorithms keep no state between calls), so
// they may be made on several threads at once; the rows still reach the sink
// on the calling thread, in the order of running them one after another.
// The results' text can be written there too (writeRowsAs). Graph metrics,
// which hold all their results at once, take turns, so that the memory's
// peak stays that of one.
class MetricRunner {
public:
    using Run = RunPlan::Run;

    MetricRunner(metric::IAlgorithmFactory& factory, const ModelGraph& graph);

    MetricRunner(const MetricRunner&) = delete;
    MetricRunner& operator=(const MetricRunner&) = delete;

    // Called on the calling thread as the rows of run `index` begin; gives
    // the sink they go to.
    using SinkFor = std::function<ReportSink&(std::size_t index)>;
    // Called on the calling thread once every row of run `index` is out.
    using RunDone = std::function<void(std::size_t index)>;

    // The results' text is also written as `format` writes it, on the thread
    // that made them (a graph metric's, whose results are many, on as many
    // threads as the run has), and given with the rows (RowBuffer::textBy);
    // null for none.
    void writeRowsAs(const RowText* format) { rowText_ = format; }

    // Runs `metric` on this thread.
    void run(const MetricHandle& metric, ReportSink& sink, bool named = false);
    // Makes `runs` on up to `threads` threads, each with the interpreter VM
    // current on this thread, and gives the rows here, run by run, in the
    // order in which run() one after another would give them.
    void runAll(const std::vector<Run>& runs, const SinkFor& sinkFor, const RunDone& runDone, std::size_t threads);

    // The cores this process may run on (at least 1).
    static std::size_t availableCores();

private:
    // Runs `task` as its family is run; what escapes it is kept in `failure`.
    // A graph metric's text is written on up to `textThreads` threads.
    void execute(MetricTask& task, std::exception_ptr& failure, std::size_t textThreads);

    const ModelGraph& graph_;
    const RowText* rowText_ = nullptr;
    metric::IAlgorithmFactory& factory_;
    GraphRun graphRun_;
    PerArtifactRun perArtifactRun_;
    AggregationRun aggregationRun_;
};

} // namespace qddash
