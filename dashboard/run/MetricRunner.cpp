/*
 * Carries a list of metric runs from plan to sink. runAll splits the runs into tasks, lets
 * OrderedExecutor call execute on worker threads, and passes each task's buffered rows to the
 * run's sink on the calling thread, in task order. Tasks share the plan, and each writes only its
 * own failure slot. run is the same path with one run and one thread.
 */
#include "dashboard/run/MetricRunner.hpp"

#include "dashboard/run/OrderedExecutor.hpp"

#include "host/interpreter/tvm/Factory.hpp"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>

namespace qddash {

MetricRunner::MetricRunner(metric::IAlgorithmFactory& factory, const ModelGraph& graph)
    : graph_(graph), factory_(factory), graphRun_(graph), perArtifactRun_(graph), aggregationRun_(graph, factory)
{
}

std::size_t MetricRunner::availableCores()
{
    // The affinity mask counts only the cores this process may use: pinned to 2 of 16, it gives 2.
    // The fallback may report 0, hence the floor of 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

// Lets nothing escape, as OrderedExecutor requires of its work; handOver rethrows `failure` later
// on the calling thread.
void MetricRunner::execute(MetricTask& task, std::exception_ptr& failure, std::size_t textThreads)
{
    try {
        // Read before the family is cleared below, after which isGraph() would answer false.
        const bool graph = task.isGraph();
        if (auto* const* graphMetric = std::get_if<metric::GraphMetric*>(&task.family)) {
            graphRun_.run(task, **graphMetric, *task.rows);
        } else if (auto* const* aggregation = std::get_if<metric::AggregationMetric*>(&task.family)) {
            aggregationRun_.run(task, **aggregation, *task.rows);
        } else if (auto* const* simple = std::get_if<metric::SimpleMetric*>(&task.family)) {
            perArtifactRun_.run(task, **simple, *task.rows);
        }
        // Frees the algorithm before the text is written; the family points into it, so it is
        // cleared too.
        task.algorithm.reset();
        task.family = std::monostate {};
        if (rowText_ != nullptr) {
            task.rows->writeText(*rowText_, graph ? textThreads : 1);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Settled on success and failure alike, since an aggregation may be waiting for these counts.
    if (task.feedsOut) {
        if (failure) {
            task.feedsOut->made.set_exception(failure);
        } else {
            task.feedsOut->made.set_value();
        }
    }
}

void MetricRunner::run(const MetricHandle& metric, ReportSink& sink, bool named)
{
    runAll(
        {Run {metric, named}}, [&sink](std::size_t) -> ReportSink& { return sink; }, [](std::size_t) {}, 1);
}

void MetricRunner::runAll(const std::vector<Run>& runs, const SinkFor& sinkFor, const RunDone& runDone,
                          std::size_t threads)
{
    RunPlan plan(factory_, graph_, runs);
    // Recorded before any task runs, because execute clears the family that isGraph() looks at.
    std::vector<bool> inTurn(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        inTurn[i] = plan.getTask(i).isGraph();
    }
    std::vector<std::exception_ptr> failures(plan.size());
    ReportSink* sink = nullptr;
    // Run boundaries show where neighbouring tasks differ in run: for tasks of runs 0, 0, 1,
    // sinkFor(0) comes at task 0, runDone(0) at task 1, and both calls for run 1 at task 2.
    const auto handOver = [&](std::size_t i) {
        const std::size_t r = plan.getRunOf(i);
        if (i == 0 || plan.getRunOf(i - 1) != r) {
            sink = &sinkFor(r);
        }
        sink->takeRows(*plan.getTask(i).rows);
        plan.getTask(i).rows.reset();
        // What escaped a run goes on to the caller once the rows before it are out.
        if (failures[i]) {
            std::rethrow_exception(failures[i]);
        }
        if (i + 1 == plan.size() || plan.getRunOf(i + 1) != r) {
            runDone(r);
        }
    };
    // Fetched on the calling thread, so that each worker can make the same VM current for as long
    // as it works.
    const std::shared_ptr<tvm::TVM> vm = tvm::Factory::getCurrentLocalTVM();
    OrderedExecutor(std::move(inTurn))
        .run(
            threads, [&](std::size_t i) { execute(plan.getTask(i), failures[i], threads); }, handOver,
            [vm](const std::function<void()>& work) {
                const tvm::Factory::CurrentTVMScope current(vm);
                work();
            });
}

} // namespace qddash
