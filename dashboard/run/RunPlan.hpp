#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/run/FedCounts.hpp"
#include "dashboard/run/MetricTask.hpp"

#include "host/metric/IAlgorithmFactory.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qddash {

// The tasks of a list of metric runs, in the order of the runs, made on the
// calling thread before any of them runs. A graph metric's run is one task
// on the whole query; a per-artifact family's is its targets (the code
// artifacts; for a wrapper the query's artifacts with a recorded answer) in
// slices of sliceSize, each slice a task with its own algorithm. A run with
// nothing to run on still has a task, with no rows, so that every run has
// its turn. An aggregation's slices take the counts of the last run before
// it of the metric that feeds it, which slices the same artifacts alike.
class RunPlan {
public:
    struct Run {
        const MetricHandle& metric;
        // The metric was asked for by name (see answeredTargets).
        bool named = false;
    };
    // Per-artifact runs are shared out in slices of this many artifacts.
    static constexpr std::size_t sliceSize = 1024;

    RunPlan(metric::IAlgorithmFactory& factory, const ModelGraph& graph, const std::vector<Run>& runs);

    std::size_t size() const { return tasks_.size(); }
    MetricTask& getTask(std::size_t task) { return tasks_[task]; }
    const MetricTask& getTask(std::size_t task) const { return tasks_[task]; }
    // The index in `runs` of the run that task `task` belongs to.
    std::size_t getRunOf(std::size_t task) const { return runOf_[task]; }

private:
    void addRun(const Run& run);
    // A task of `run` with its own algorithm, or with the error of making it.
    MetricTask makeTask(const Run& run, const std::u16string& algorithmID) const;
    // `first` and as many further tasks of `run` as `targets` has slices.
    void addSlices(const Run& run, const std::u16string& algorithmID, MetricTask first,
                   const std::vector<std::size_t>& targets);

    metric::IAlgorithmFactory& factory_;
    const ModelGraph& graph_;
    std::vector<MetricTask> tasks_;
    std::vector<std::size_t> runOf_;
    // The slices of the last run of each feeding metric so far.
    std::map<std::string, std::vector<std::shared_ptr<FedCounts>>, std::less<>> fed_;
};

} // namespace qddash
