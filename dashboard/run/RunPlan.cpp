/*
 * Turns each run into tasks that lie next to each other, in the order of the runs. The constructor
 * calls addRun(), which makes a first task to learn the algorithm's family and, by that family,
 * either keeps it as the whole run or has addSlices() share out the targets. Runs are linked
 * through fed_, so a feeding metric has to come before its aggregation in the list.
 */
#include "dashboard/run/RunPlan.hpp"

#include "dashboard/catalog/MetricCatalog.hpp"
#include "dashboard/run/AnsweredTargets.hpp"
#include "dashboard/run/ResultRows.hpp"

#include "host/foundation/i18n/ustring.hpp"

#include <algorithm>
#include <stdexcept>

namespace qddash {

RunPlan::RunPlan(metric::IAlgorithmFactory& factory, const ModelGraph& graph, const std::vector<Run>& runs)
    : factory_(factory), graph_(graph)
{
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t before = tasks_.size();
        addRun(runs[r]);
        if (tasks_.size() == before) {
            tasks_.emplace_back(runs[r].metric);
        }
        // Only the entries added by this run get its index: three tasks of run 0 and one of run 1
        // give 0, 0, 0, 1.
        runOf_.resize(tasks_.size(), r);
    }
}

MetricTask RunPlan::makeTask(const Run& run, const std::u16string& algorithmID) const
{
    MetricTask task(run.metric);
    task.named = run.named;
    try {
        task.algorithm = factory_.createAlgorithm(algorithmID);
        if (!task.algorithm) {
            throw std::runtime_error("the factory created no algorithm");
        }
    } catch (...) {
        // The failure becomes a row of the task itself, so that one metric that cannot be made
        // does not stop the plan.
        task.rows->addError(run.metric, {}, currentErrorText());
        return task;
    }
    task.family = familyOf(*task.algorithm);
    task.wrapper = dynamic_cast<const metric::tl::TELVARImplementedAlgorithmMixin*>(task.algorithm.get());
    const char* unrunnable = nullptr;
    if (std::holds_alternative<std::monostate>(task.family)) {
        unrunnable = "the algorithm is of no family this program can run";
    } else if (std::holds_alternative<metric::AggregationMetric*>(task.family)
               && run.metric.getTraits().fedBy.empty()) {
        unrunnable = "the aggregation has no metric that feeds it";
    }
    if (unrunnable != nullptr) {
        task.rows->addError(run.metric, {}, unrunnable);
        // The family and the wrapper point into the algorithm, so they are cleared along with it.
        task.algorithm.reset();
        task.family = std::monostate {};
        task.wrapper = nullptr;
    }
    return task;
}

void RunPlan::addSlices(const Run& run, const std::u16string& algorithmID, MetricTask first,
                        const std::vector<std::size_t>& targets)
{
    // Rounded up: 2500 targets make 3 slices, of 1024, 1024 and 452. No targets make none, and the
    // constructor then adds the run's empty task.
    const std::size_t count = (targets.size() + sliceSize - 1) / sliceSize;
    if (count == 0) {
        return;
    }
    tasks_.push_back(std::move(first));
    for (std::size_t slice = 0; slice < count; ++slice) {
        if (slice != 0) {
            // The first slice uses the algorithm already made; each further one gets its own.
            tasks_.push_back(makeTask(run, algorithmID));
        }
        const std::size_t begin = slice * sliceSize;
        const auto from = targets.begin() + static_cast<std::ptrdiff_t>(begin);
        tasks_.back().targets.assign(from,
                                     from + static_cast<std::ptrdiff_t>(std::min(sliceSize, targets.size() - begin)));
    }
}

void RunPlan::addRun(const Run& run)
{
    const std::u16string algorithmID = wideMetricID(run.metric.getID());
    MetricTask first = makeTask(run, algorithmID);
    const std::size_t firstSlice = tasks_.size();
    // Copied, because `first` is moved from before the last use of its family would be over.
    const MetricFamily family = first.family;
    if (std::holds_alternative<metric::GraphMetric*>(family) || std::holds_alternative<std::monostate>(family)) {
        tasks_.push_back(std::move(first));
    } else if (std::holds_alternative<metric::AggregationMetric*>(family)) {
        const auto fed = fed_.find(run.metric.getTraits().fedBy);
        addSlices(run, algorithmID, std::move(first), graph_.getCodeArtifacts());
        // Slices are paired by position, which holds because both metrics slice the same code
        // artifacts. Without an earlier run of the feeding metric, fedIn is left as it was.
        for (std::size_t i = 0; fed != fed_.end() && i < fed->second.size() && firstSlice + i < tasks_.size(); ++i) {
            tasks_[firstSlice + i].fedIn = fed->second[i];
        }
    } else if (first.wrapper != nullptr) {
        const std::vector<std::size_t>& all = graph_.getQueryArtifacts();
        const std::vector<bool> chosen
            = answeredTargets(graph_, fl::i18n::ustring_to_utf8(first.wrapper->getTELVARFunctionName()),
                              {all.begin(), all.end()}, run.named);
        std::vector<std::size_t> targets;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (chosen[i]) {
                targets.push_back(all[i]);
            }
        }
        addSlices(run, algorithmID, std::move(first), targets);
    } else {
        addSlices(run, algorithmID, std::move(first), graph_.getCodeArtifacts());
        if (feedsAnAggregation(run.metric.getID())) {
            std::vector<std::shared_ptr<FedCounts>>& counted = fed_[run.metric.getID()];
            // A repeated run replaces the slices here, while aggregations planned earlier still
            // share the counts of the run before.
            counted.clear();
            for (std::size_t i = firstSlice; i < tasks_.size(); ++i) {
                // One count object per slice, sized to its targets and shared with the
                // aggregation's slice that reads it.
                tasks_[i].feedsOut = std::make_shared<FedCounts>(tasks_[i].targets.size());
                counted.push_back(tasks_[i].feedsOut);
            }
        }
    }
}

} // namespace qddash
