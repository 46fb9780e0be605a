#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/run/RootQueries.hpp"
#include "dashboard/sink/ReportSink.hpp"
#include "dashboard/sink/RowBuffer.hpp"
#include "host/metric/AggregationMetric.hpp"
#include "host/metric/GraphMetric.hpp"
#include "host/metric/IAlgorithmFactory.hpp"
#include "host/metric/SimpleMetric.hpp"
#include "host/metric/data/Result.hpp"
#include "host/metric/data/ResultFactory.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace qddash {

// Runs metrics on a model: every algorithm from the factory, each run as its
// family is run on a model (a graph metric once on the query, a code metric
// once for each artifact with code, a wrapper once for each query artifact
// with a recorded answer, cyclomatic complexity over each decision count).
// Layer depth and the graph wrappers look at the query's first root alone,
// so where the query has several roots they run once for each, on the part
// of the query below it; a graph wrapper runs for the roots with a recorded
// answer.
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
// peak stays that of one. Cyclomatic complexity takes the decision
// counts that a decision count run of the same runAll made before it, and
// makes them itself where there are none.
class MetricRunner {
public:
    // The identifier whose results cyclomatic complexity aggregates.
    static const std::u16string decisionsID;
    static const std::u16string depthID;
    // Per-artifact runs are shared out in slices of this many artifacts.
    static constexpr std::size_t sliceSize = 1024;

    MetricRunner(metric::IAlgorithmFactory& factory, const ModelGraph& graph);
    ~MetricRunner();

    MetricRunner(const MetricRunner&) = delete;
    MetricRunner& operator=(const MetricRunner&) = delete;

    struct Run {
        std::u16string metricID;
        // The metric was asked for by name. A wrapper whose function has no
        // recorded answer for any of its targets is then run on them all, so
        // that the missing answers are reported rather than nothing at all.
        bool named = false;
    };
    // Called on the calling thread as the rows of run `index` begin; gives
    // the sink they go to.
    using SinkFor = std::function<ReportSink&(std::size_t index)>;
    // Called on the calling thread once every row of run `index` is out.
    using RunDone = std::function<void(std::size_t index)>;

    // The results' text is also written as `format` writes it, on the thread
    // that made them, and given with the rows (RowBuffer::textBy); null for none.
    void writeRowsAs(const RowText* format) { rowText_ = format; }

    // Runs `metricID` on this thread.
    void run(const std::u16string& metricID, ReportSink& sink, bool named = false);
    // Makes `runs` on up to `threads` threads, each with the interpreter VM
    // current on this thread, and gives the rows here, run by run, in the
    // order in which run() one after another would give them.
    void runAll(const std::vector<Run>& runs, const SinkFor& sinkFor, const RunDone& runDone, std::size_t threads);

    // The node indices of `artifacts`, as rows carry them.
    std::vector<NodeIndex> indicesOf(const std::vector<alm::Artifact>& artifacts) const;

    // The cores this process may run on (at least 1).
    static std::size_t availableCores();

private:
    struct Task;
    // What a decision count run gave for one slice of the code artifacts.
    struct DecisionSlice;
    using DecisionSlices = std::vector<std::shared_ptr<DecisionSlice>>;
    // Runs the graph metrics' tasks in turns, on whichever workers come first.
    class GraphTurns;

    // The tasks of one metric's run, made on the calling thread. A decision
    // count run leaves its counts in `counted`, by slice; cyclomatic
    // complexity takes them from there.
    void plan(const Run& run, std::vector<Task>& tasks, DecisionSlices& counted);
    void execute(Task& task);
    // Gives the task's rows to `sink`.
    void runTask(Task& task, ReportSink& sink);
    void runGraph(const Task& task, metric::GraphMetric& graphMetric, ReportSink& sink);
    void runAggregation(const Task& task, metric::AggregationMetric& aggregation, ReportSink& sink);
    void runSimple(const Task& task, metric::SimpleMetric& simple, ReportSink& sink);
    // For each of `candidates` (artifact nodes) whether `wrapper` runs on it.
    std::vector<bool> answered(const metric::tl::TELVARImplementedAlgorithmMixin& wrapper,
                               const std::vector<NodeIndex>& candidates, bool named) const;
    void add(const std::string& metric, const metric::data::Result& result, const std::vector<NodeIndex>& forArtifacts,
             ReportSink& sink) const;

    metric::IAlgorithmFactory& factory_;
    const ModelGraph& graph_;
    const RowText* rowText_ = nullptr;
    // Made by the first graph run that needs it; the graph runs use it in turn.
    std::mutex rootQueriesMutex_;
    std::unique_ptr<RootQueries> rootQueries_;
};

} // namespace qddash
