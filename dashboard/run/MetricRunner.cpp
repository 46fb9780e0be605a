#include "dashboard/run/MetricRunner.hpp"

#include "dashboard/catalog/MetricCatalog.hpp"
#include "dashboard/run/RowBuffer.hpp"

#include "host/foundation/i18n/ustring.hpp"
#include "host/interpreter/tvm/Factory.hpp"
#include "host/metric/AggregationMetric.hpp"
#include "host/metric/GraphMetric.hpp"
#include "host/metric/SimpleMetric.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

namespace qddash {

const std::u16string MetricRunner::decisionsID = wideMetricID(metricid::telvarDecisions);
const std::u16string MetricRunner::depthID = wideMetricID(metricid::layerDepth);

namespace {

// The text of whatever a run raised.
std::string describeCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error was raised";
    }
}

enum class Family { Planned, Graph, Aggregation, Simple };

// Joins the worker threads however the caller leaves.
class Workers {
public:
    explicit Workers(std::atomic<bool>& stop) : stop_(stop) { }
    ~Workers()
    {
        stop_ = true;
        for (std::thread& t : threads_) {
            t.join();
        }
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void start(std::function<void()> work) { threads_.emplace_back(std::move(work)); }

private:
    std::atomic<bool>& stop_;
    std::vector<std::thread> threads_;
};

} // namespace

struct MetricRunner::DecisionSlice {
    explicit DecisionSlice(std::size_t size) : counts(size), ready(made.get_future().share()) { }

    // By position in the slice: the count where the run gave a Uint64 one,
    // the message where it raised; neither where the aggregation must make
    // the count itself.
    std::vector<std::optional<std::uint64_t>> counts;
    std::map<std::size_t, std::string> errors;
    std::promise<void> made;
    std::shared_future<void> ready;
};

// One metric's run on a part of its artifacts (all of a graph metric's
// query), with the rows it gave until they are passed on in their turn.
struct MetricRunner::Task {
    std::u16string metricID;
    std::string metric;
    Family family = Family::Planned;
    bool named = false;
    // Artifact indices, for the per-artifact families.
    std::vector<std::size_t> targets;
    // Where cyclomatic complexity finds its counts, or null.
    std::shared_ptr<DecisionSlice> decisionsIn;
    // Where a decision count run leaves its counts, or null.
    std::shared_ptr<DecisionSlice> decisionsOut;
    std::unique_ptr<RowBuffer> rows = std::make_unique<RowBuffer>();
    std::promise<void> done;
};

MetricRunner::MetricRunner(metric::IAlgorithmFactory& factory, const ModelGraph& graph)
    : factory_(factory), graph_(graph)
{
}

MetricRunner::~MetricRunner() = default;

std::size_t MetricRunner::availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

std::vector<NodeIndex> MetricRunner::indicesOf(const std::vector<alm::Artifact>& artifacts) const
{
    std::vector<NodeIndex> indices;
    indices.reserve(artifacts.size());
    for (const alm::Artifact& a : artifacts) {
        indices.push_back(a.isEmpty() ? ModelGraph::noNode : graph_.findNode(a));
    }
    return indices;
}

void MetricRunner::add(const std::string& metric, const metric::data::Result& result,
                       const std::vector<NodeIndex>& forArtifacts, ReportSink& sink) const
{
    const std::vector<NodeIndex> artifacts = indicesOf(result->getArtifacts());
    const metric::data::MetricDynamicValue value = result->getValue();
    const metric::data::ValueType type = value->getType();
    if (type == metric::data::ValueType::Uint64) {
        sink.addResult(metric, metric::data::getValue<std::uint64_t>(value), artifacts, forArtifacts);
    } else if (type == metric::data::ValueType::Uint64Vector) {
        sink.addResult(metric, metric::data::getValue<std::vector<std::uint64_t>>(value), artifacts, forArtifacts);
    } else {
        sink.addError(metric, forArtifacts,
                      "the result has value type " + std::to_string(static_cast<unsigned>(type))
                          + ", which this program does not print");
    }
}

std::vector<bool> MetricRunner::answered(const metric::tl::TELVARImplementedAlgorithmMixin& wrapper,
                                         const std::vector<NodeIndex>& candidates, bool named) const
{
    const auto* answers = graph_.findAnswers(fl::i18n::ustring_to_utf8(wrapper.getTELVARFunctionName()));
    std::vector<bool> chosen(candidates.size());
    bool any = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const NodeIndex node = candidates[i];
        chosen[i] = answers != nullptr && node < graph_.getArtifacts().size() && answers->count(node) != 0;
        any = any || chosen[i];
    }
    // A wrapper asked for by name never gives silently nothing: it then runs
    // on every candidate, and the interpreter's errors say what is missing.
    if (!any && named) {
        chosen.assign(candidates.size(), true);
    }
    return chosen;
}

void MetricRunner::plan(const Run& run, std::vector<Task>& tasks)
{
    Task first;
    first.metricID = run.metricID;
    first.metric = fl::i18n::ustring_to_utf8(run.metricID);
    first.named = run.named;
    std::unique_ptr<metric::Algorithm> algorithm;
    try {
        algorithm = factory_.createAlgorithm(run.metricID);
        if (!algorithm) {
            throw std::runtime_error("the factory created no algorithm");
        }
    } catch (...) {
        first.rows->addError(first.metric, {}, describeCurrentException());
        tasks.push_back(std::move(first));
        return;
    }

    // Per-artifact runs, one task for each slice of `targets`.
    const auto slices = [&](Family family, const std::vector<std::size_t>& targets) {
        for (std::size_t begin = 0; begin < targets.size(); begin += sliceSize) {
            Task task;
            task.metricID = run.metricID;
            task.metric = first.metric;
            task.family = family;
            const auto from = targets.begin() + static_cast<std::ptrdiff_t>(begin);
            task.targets.assign(from, from + static_cast<std::ptrdiff_t>(std::min(sliceSize, targets.size() - begin)));
            tasks.push_back(std::move(task));
        }
    };
    const std::size_t firstSlice = tasks.size();
    const auto* wrapper = dynamic_cast<const metric::tl::TELVARImplementedAlgorithmMixin*>(algorithm.get());
    if (dynamic_cast<metric::GraphMetric*>(algorithm.get()) != nullptr) {
        first.family = Family::Graph;
        tasks.push_back(std::move(first));
    } else if (dynamic_cast<metric::AggregationMetric*>(algorithm.get()) != nullptr) {
        slices(Family::Aggregation, graph_.getCodeArtifacts());
        // The counts of a decision count run, of this runner, over the same slices.
        if (decisions_.size() == tasks.size() - firstSlice) {
            for (std::size_t i = firstSlice; i < tasks.size(); ++i) {
                tasks[i].decisionsIn = decisions_[i - firstSlice];
            }
        }
    } else if (dynamic_cast<metric::SimpleMetric*>(algorithm.get()) != nullptr) {
        if (wrapper != nullptr) {
            const std::vector<std::size_t>& all = graph_.getQueryArtifacts();
            const std::vector<bool> chosen = answered(*wrapper, {all.begin(), all.end()}, run.named);
            std::vector<std::size_t> targets;
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (chosen[i]) {
                    targets.push_back(all[i]);
                }
            }
            slices(Family::Simple, targets);
        } else {
            slices(Family::Simple, graph_.getCodeArtifacts());
            if (run.metricID == decisionsID) {
                decisions_.clear();
                for (std::size_t i = firstSlice; i < tasks.size(); ++i) {
                    tasks[i].decisionsOut = std::make_shared<DecisionSlice>(tasks[i].targets.size());
                    decisions_.push_back(tasks[i].decisionsOut);
                }
            }
        }
    } else {
        first.rows->addError(first.metric, {}, "the algorithm is of no family this program can run");
        tasks.push_back(std::move(first));
    }
}

void MetricRunner::execute(Task& task)
{
    try {
        runTask(task, *task.rows);
    } catch (...) {
        if (task.decisionsOut) {
            task.decisionsOut->made.set_exception(std::current_exception());
        }
        task.done.set_exception(std::current_exception());
        return;
    }
    if (task.decisionsOut) {
        task.decisionsOut->made.set_value();
    }
    task.done.set_value();
}

void MetricRunner::runTask(Task& task, ReportSink& sink)
{
    if (task.family == Family::Planned) {
        return;
    }
    const std::string& metric = task.metric;
    const auto results = std::make_shared<metric::data::InMemoryResultFactory>();

    // Each task has its own algorithm object; the factory makes the same one
    // for an identifier each time.
    std::unique_ptr<metric::Algorithm> algorithm;
    try {
        algorithm = factory_.createAlgorithm(task.metricID);
    } catch (...) {
        sink.addError(metric, {}, describeCurrentException());
        return;
    }

    if (task.family == Family::Graph) {
        auto& graphMetric = dynamic_cast<metric::GraphMetric&>(*algorithm);
        const auto* wrapper = dynamic_cast<const metric::tl::TELVARImplementedAlgorithmMixin*>(algorithm.get());
        // One run on `query`, made for `forArtifacts`.
        const auto attempt
            = [&](const std::vector<NodeIndex>& forArtifacts, const std::function<alm::gdb::QueryResult()>& query) {
                  std::vector<metric::data::Result> made;
                  try {
                      made = graphMetric.algorithm(results, query());
                  } catch (...) {
                      sink.addError(metric, forArtifacts, describeCurrentException());
                      return;
                  }
                  for (metric::data::Result& r : made) {
                      add(metric, r, forArtifacts, sink);
                      // Each result is let go as soon as it is written.
                      r = metric::data::Result();
                  }
              };
        const alm::gdb::QueryResult& query = graph_.getQuery();
        const std::vector<alm::Item>& roots = query.getRootItems();
        std::vector<NodeIndex> nodes;
        for (const alm::Item& root : roots) {
            nodes.push_back(graph_.findNode(root));
        }
        if ((wrapper == nullptr && task.metricID != depthID) || roots.empty()) {
            attempt(nodes, [&] { return query; });
            return;
        }
        // Layer depth and the graph wrappers measure at the first root
        // alone: each root gets a run on the part of the query below it.
        const std::vector<bool> chosen
            = wrapper != nullptr ? answered(*wrapper, nodes, task.named) : std::vector<bool>(nodes.size(), true);
        for (std::size_t i = 0; i < roots.size(); ++i) {
            if (!chosen[i]) {
                continue;
            }
            attempt({nodes[i]}, [&] {
                if (roots.size() == 1) {
                    return query;
                }
                if (!rootQueries_) {
                    rootQueries_ = std::make_unique<RootQueries>(graph_);
                }
                return rootQueries_->below(roots[i]);
            });
        }
        return;
    }

    if (task.family == Family::Aggregation) {
        auto& aggregation = dynamic_cast<metric::AggregationMetric&>(*algorithm);
        if (task.decisionsIn) {
            task.decisionsIn->ready.get();
        }
        std::unique_ptr<metric::Algorithm> decisions;
        for (std::size_t i = 0; i < task.targets.size(); ++i) {
            const std::vector<alm::Artifact> artifacts {graph_.getArtifacts()[task.targets[i]]};
            const std::vector<NodeIndex> forArtifacts = indicesOf(artifacts);
            metric::data::Result child;
            const DecisionSlice* counted = task.decisionsIn.get();
            if (counted != nullptr && counted->counts[i]) {
                child = results->createResult(decisionsID, artifacts, metric::data::ValueType::Uint64);
                metric::data::setValue(child, *counted->counts[i]);
            } else if (counted != nullptr && counted->errors.count(i) != 0) {
                sink.addError(metric, forArtifacts, "its decision count failed: " + counted->errors.at(i));
                continue;
            } else {
                try {
                    if (!decisions) {
                        decisions = factory_.createAlgorithm(decisionsID);
                    }
                    auto* simple = dynamic_cast<metric::SimpleMetric*>(decisions.get());
                    if (simple == nullptr) {
                        throw std::runtime_error("the factory gave no simple metric for the decision count");
                    }
                    child = simple->algorithm(results, artifacts);
                } catch (...) {
                    sink.addError(metric, forArtifacts, "its decision count failed: " + describeCurrentException());
                    continue;
                }
            }
            metric::data::Result made;
            try {
                made = aggregation.aggregate(results, artifacts, {child});
            } catch (...) {
                sink.addError(metric, forArtifacts, describeCurrentException());
                continue;
            }
            add(metric, made, forArtifacts, sink);
        }
        return;
    }

    auto& simple = dynamic_cast<metric::SimpleMetric&>(*algorithm);
    DecisionSlice* counts = task.decisionsOut.get();
    for (std::size_t i = 0; i < task.targets.size(); ++i) {
        const std::vector<alm::Artifact> artifacts {graph_.getArtifacts()[task.targets[i]]};
        const std::vector<NodeIndex> forArtifacts = indicesOf(artifacts);
        metric::data::Result made;
        try {
            made = simple.algorithm(results, artifacts);
        } catch (...) {
            const std::string error = describeCurrentException();
            sink.addError(metric, forArtifacts, error);
            if (counts != nullptr) {
                counts->errors.emplace(i, error);
            }
            continue;
        }
        add(metric, made, forArtifacts, sink);
        if (counts != nullptr && made->getValue()->getType() == metric::data::ValueType::Uint64) {
            counts->counts[i] = metric::data::getValue<std::uint64_t>(made);
        }
    }
}

void MetricRunner::run(const std::u16string& metricID, ReportSink& sink, bool named)
{
    runAll(
        {Run {metricID, named}}, [&sink](std::size_t) -> ReportSink& { return sink; }, [](std::size_t) {}, 1);
}

void MetricRunner::runAll(const std::vector<Run>& runs, const SinkFor& sinkFor, const RunDone& runDone,
                          std::size_t threads)
{
    std::vector<Task> tasks;
    // The run each task belongs to.
    std::vector<std::size_t> runOf;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t before = tasks.size();
        plan(runs[r], tasks);
        // A run with nothing to run on still has its turn.
        if (tasks.size() == before) {
            tasks.emplace_back();
        }
        runOf.resize(tasks.size(), r);
    }
    std::vector<std::future<void>> finished;
    finished.reserve(tasks.size());
    for (Task& task : tasks) {
        finished.push_back(task.done.get_future());
    }

    // Workers take the tasks in order, so that a task waiting for another
    // one's counts waits only for a task already taken. A graph metric's run
    // holds all its results at once; it is left to this thread, in its turn,
    // and gives its rows straight to the sink, so that the memory's peak is
    // that of one such run, as one after another.
    std::atomic<std::size_t> next {0};
    std::atomic<bool> stop {false};
    const auto work = [this, &tasks, &next, &stop] {
        while (!stop) {
            const std::size_t i = next++;
            if (i >= tasks.size()) {
                return;
            }
            if (tasks[i].family != Family::Graph) {
                execute(tasks[i]);
            }
        }
    };
    Workers workers(stop);
    const std::size_t workerCount = threads <= 1 ? 0 : std::min(threads, tasks.size());
    const std::shared_ptr<tvm::TVM> vm = tvm::Factory::getCurrentLocalTVM();
    for (std::size_t w = 0; w < workerCount; ++w) {
        workers.start([vm, &work] {
            const tvm::Factory::CurrentTVMScope current(vm);
            work();
        });
    }
    ReportSink* sink = nullptr;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const std::size_t r = runOf[i];
        if (i == 0 || runOf[i - 1] != r) {
            sink = &sinkFor(r);
        }
        if (workerCount != 0 && tasks[i].family == Family::Graph) {
            runTask(tasks[i], *sink);
        } else {
            if (workerCount == 0) {
                execute(tasks[i]);
            }
            finished[i].wait();
            tasks[i].rows->replay(*sink);
            tasks[i].rows.reset();
            // What escaped a run goes on to the caller once the rows before it are out.
            finished[i].get();
        }
        if (i + 1 == tasks.size() || runOf[i + 1] != r) {
            runDone(r);
        }
    }
}

} // namespace qddash
