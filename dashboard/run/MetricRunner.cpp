#include "dashboard/run/MetricRunner.hpp"

#include "dashboard/catalog/MetricCatalog.hpp"
#include "dashboard/sink/RowBuffer.hpp"

#include "host/foundation/i18n/ustring.hpp"
#include "host/interpreter/tvm/Factory.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <mutex>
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

namespace {

// The algorithm as the family it is run as; none for one of no family.
using Family = std::variant<std::monostate, metric::GraphMetric*, metric::AggregationMetric*, metric::SimpleMetric*>;

Family familyOf(metric::Algorithm& algorithm)
{
    if (auto* graph = dynamic_cast<metric::GraphMetric*>(&algorithm)) {
        return graph;
    }
    if (auto* aggregation = dynamic_cast<metric::AggregationMetric*>(&algorithm)) {
        return aggregation;
    }
    if (auto* simple = dynamic_cast<metric::SimpleMetric*>(&algorithm)) {
        return simple;
    }
    return std::monostate {};
}

} // namespace

// One metric's run on a part of its artifacts (all of a graph metric's
// query), with the rows it gave until they are passed on in their turn.
struct MetricRunner::Task {
    std::u16string metricID;
    std::string metric;
    bool named = false;
    // The task's own algorithm (the factory makes the same one for an
    // identifier each time), seen as its family; none where the run could
    // not be set up, its error then among the rows.
    std::unique_ptr<metric::Algorithm> algorithm;
    Family family;
    // The wrapper's side of the algorithm, or null.
    const metric::tl::TELVARImplementedAlgorithmMixin* wrapper = nullptr;
    // Artifact indices, for the per-artifact families; an artifact's index is its node.
    std::vector<std::size_t> targets;
    // Where cyclomatic complexity finds its counts, or null.
    std::shared_ptr<DecisionSlice> decisionsIn;
    // Where a decision count run leaves its counts, or null.
    std::shared_ptr<DecisionSlice> decisionsOut;
    std::unique_ptr<RowBuffer> rows = std::make_unique<RowBuffer>();
    std::promise<void> done;
    // Set once the report has taken the rows; a graph task's turn waits for it.
    std::promise<void> rowsTaken;
    // Of a graph task, its number among them, in order.
    std::size_t graphTurn = 0;

    bool isGraph() const { return std::holds_alternative<metric::GraphMetric*>(family); }
};

class MetricRunner::GraphTurns {
public:
    // Runs `task`, the graph task of number `turn` among them in order, once
    // every graph task before it has run and the report has taken its rows:
    // a graph task's rows are all its results, and the next one's would come
    // on top. The tasks before a turn are never waiting for a later one.
    void take(Task& task, std::size_t turn, const std::atomic<bool>& stop, const std::function<void(Task&)>& execute)
    {
        std::future<void> taken = task.rowsTaken.get_future();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!stop && current_ != turn) {
                moved_.wait_for(lock, std::chrono::milliseconds(10));
            }
        }
        if (stop) {
            return;
        }
        execute(task);
        while (!stop && taken.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) { }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++current_;
        }
        moved_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable moved_;
    std::size_t current_ = 0;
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
    // The answered artifacts marked once, so that each candidate is one look.
    std::vector<bool> answeredArtifact(answers != nullptr ? graph_.getArtifacts().size() : 0);
    if (answers != nullptr) {
        for (const auto& answer : *answers) {
            if (answer.first < answeredArtifact.size()) {
                answeredArtifact[answer.first] = true;
            }
        }
    }
    std::vector<bool> chosen(candidates.size());
    bool any = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const NodeIndex node = candidates[i];
        chosen[i] = node < answeredArtifact.size() && answeredArtifact[node];
        any = any || chosen[i];
    }
    // A wrapper asked for by name never gives silently nothing: it then runs
    // on every candidate, and the interpreter's errors say what is missing.
    if (!any && named) {
        chosen.assign(candidates.size(), true);
    }
    return chosen;
}

void MetricRunner::plan(const Run& run, std::vector<Task>& tasks, DecisionSlices& counted)
{
    // A task of this run with its own algorithm, or with the error of making it.
    const auto makeTask = [&]() {
        Task task;
        task.metricID = run.metricID;
        task.metric = fl::i18n::ustring_to_utf8(run.metricID);
        task.named = run.named;
        try {
            task.algorithm = factory_.createAlgorithm(run.metricID);
            if (!task.algorithm) {
                throw std::runtime_error("the factory created no algorithm");
            }
        } catch (...) {
            task.rows->addError(task.metric, {}, describeCurrentException());
            return task;
        }
        task.family = familyOf(*task.algorithm);
        task.wrapper = dynamic_cast<const metric::tl::TELVARImplementedAlgorithmMixin*>(task.algorithm.get());
        if (std::holds_alternative<std::monostate>(task.family)) {
            task.rows->addError(task.metric, {}, "the algorithm is of no family this program can run");
            task.algorithm.reset();
        }
        return task;
    };
    Task first = makeTask();
    // Per-artifact runs, one task for each slice of `targets`.
    const std::size_t firstSlice = tasks.size();
    const auto slices = [&](const std::vector<std::size_t>& targets) {
        const std::size_t count = (targets.size() + sliceSize - 1) / sliceSize;
        if (count != 0) {
            tasks.push_back(std::move(first));
        }
        for (std::size_t slice = 1; slice < count; ++slice) {
            tasks.push_back(makeTask());
        }
        for (std::size_t slice = 0; slice < count; ++slice) {
            const std::size_t begin = slice * sliceSize;
            const auto from = targets.begin() + static_cast<std::ptrdiff_t>(begin);
            tasks[firstSlice + slice].targets.assign(
                from, from + static_cast<std::ptrdiff_t>(std::min(sliceSize, targets.size() - begin)));
        }
    };
    const Family family = first.family;
    if (std::holds_alternative<metric::GraphMetric*>(family) || std::holds_alternative<std::monostate>(family)) {
        tasks.push_back(std::move(first));
    } else if (std::holds_alternative<metric::AggregationMetric*>(family)) {
        slices(graph_.getCodeArtifacts());
        // A decision count run before it sliced the same artifacts alike.
        for (std::size_t i = 0; i < counted.size() && firstSlice + i < tasks.size(); ++i) {
            tasks[firstSlice + i].decisionsIn = counted[i];
        }
    } else if (first.wrapper != nullptr) {
        const std::vector<std::size_t>& all = graph_.getQueryArtifacts();
        const std::vector<bool> chosen = answered(*first.wrapper, {all.begin(), all.end()}, run.named);
        std::vector<std::size_t> targets;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (chosen[i]) {
                targets.push_back(all[i]);
            }
        }
        slices(targets);
    } else {
        slices(graph_.getCodeArtifacts());
        if (run.metricID == decisionsID) {
            counted.clear();
            for (std::size_t i = firstSlice; i < tasks.size(); ++i) {
                tasks[i].decisionsOut = std::make_shared<DecisionSlice>(tasks[i].targets.size());
                counted.push_back(tasks[i].decisionsOut);
            }
        }
    }
}

void MetricRunner::execute(Task& task)
{
    try {
        runTask(task, *task.rows);
        task.algorithm.reset();
        task.family = std::monostate {};
        if (rowText_ != nullptr) {
            task.rows->writeText(*rowText_);
        }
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
    if (auto* const* graphMetric = std::get_if<metric::GraphMetric*>(&task.family)) {
        runGraph(task, **graphMetric, sink);
    } else if (auto* const* aggregation = std::get_if<metric::AggregationMetric*>(&task.family)) {
        runAggregation(task, **aggregation, sink);
    } else if (auto* const* simple = std::get_if<metric::SimpleMetric*>(&task.family)) {
        runSimple(task, **simple, sink);
    }
}

void MetricRunner::runGraph(const Task& task, metric::GraphMetric& graphMetric, ReportSink& sink)
{
    const std::string& metric = task.metric;
    const auto results = std::make_shared<metric::data::InMemoryResultFactory>();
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
                  // Each result is let go as soon as it is held.
                  r = metric::data::Result();
              }
          };
    const alm::gdb::QueryResult& query = graph_.getQuery();
    const std::vector<alm::Item>& roots = query.getRootItems();
    std::vector<NodeIndex> nodes;
    for (const alm::Item& root : roots) {
        nodes.push_back(graph_.findNode(root));
    }
    if ((task.wrapper == nullptr && task.metricID != depthID) || roots.empty()) {
        attempt(nodes, [&] { return query; });
        return;
    }
    // Layer depth and the graph wrappers measure at the first root alone:
    // each root gets a run on the part of the query below it.
    const std::vector<bool> chosen
        = task.wrapper != nullptr ? answered(*task.wrapper, nodes, task.named) : std::vector<bool>(nodes.size(), true);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (!chosen[i]) {
            continue;
        }
        attempt({nodes[i]}, [&] {
            if (roots.size() == 1) {
                return query;
            }
            const std::lock_guard<std::mutex> lock(rootQueriesMutex_);
            if (!rootQueries_) {
                rootQueries_ = std::make_unique<RootQueries>(graph_);
            }
            return rootQueries_->below(roots[i]);
        });
    }
}

void MetricRunner::runAggregation(const Task& task, metric::AggregationMetric& aggregation, ReportSink& sink)
{
    const std::string& metric = task.metric;
    const auto results = std::make_shared<metric::data::InMemoryResultFactory>();
    const DecisionSlice* counted = task.decisionsIn.get();
    if (counted != nullptr) {
        counted->ready.get();
    }
    std::unique_ptr<metric::Algorithm> decisions;
    for (std::size_t i = 0; i < task.targets.size(); ++i) {
        const std::vector<alm::Artifact> artifacts {graph_.getArtifacts()[task.targets[i]]};
        const std::vector<NodeIndex> forArtifacts {static_cast<NodeIndex>(task.targets[i])};
        metric::data::Result child;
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
}

void MetricRunner::runSimple(const Task& task, metric::SimpleMetric& simple, ReportSink& sink)
{
    const std::string& metric = task.metric;
    const auto results = std::make_shared<metric::data::InMemoryResultFactory>();
    DecisionSlice* counts = task.decisionsOut.get();
    for (std::size_t i = 0; i < task.targets.size(); ++i) {
        const std::vector<alm::Artifact> artifacts {graph_.getArtifacts()[task.targets[i]]};
        const std::vector<NodeIndex> forArtifacts {static_cast<NodeIndex>(task.targets[i])};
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
    DecisionSlices counted;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t before = tasks.size();
        plan(runs[r], tasks, counted);
        runOf.resize(tasks.size(), r);
        // A run with nothing to run on still has its turn.
        if (tasks.size() == before) {
            tasks.emplace_back();
            runOf.push_back(r);
        }
    }
    std::vector<std::future<void>> finished;
    finished.reserve(tasks.size());
    std::size_t graphTasks = 0;
    for (Task& task : tasks) {
        finished.push_back(task.done.get_future());
        if (task.isGraph()) {
            task.graphTurn = graphTasks++;
        }
    }

    // Workers take the tasks in order, so that a task waiting for another
    // one's counts waits only for a task already taken. A graph metric's run
    // holds all its results at once; such runs take turns (GraphTurns), so
    // that the memory's peak stays that of one.
    std::atomic<std::size_t> next {0};
    std::atomic<bool> stop {false};
    GraphTurns graphTurns;
    const std::function<void(Task&)> executeTask = [this](Task& task) { execute(task); };
    const auto work = [&] {
        while (!stop) {
            const std::size_t i = next++;
            if (i >= tasks.size()) {
                return;
            }
            if (tasks[i].isGraph()) {
                graphTurns.take(tasks[i], tasks[i].graphTurn, stop, executeTask);
            } else {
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
        if (workerCount == 0) {
            execute(tasks[i]);
        }
        finished[i].wait();
        sink->takeRows(*tasks[i].rows);
        tasks[i].rows.reset();
        tasks[i].rowsTaken.set_value();
        // What escaped a run goes on to the caller once the rows before it are out.
        finished[i].get();
        if (i + 1 == tasks.size() || runOf[i + 1] != r) {
            runDone(r);
        }
    }
}

} // namespace qddash
