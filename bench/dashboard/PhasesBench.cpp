// The phases of a dashboard run, one benchmark each, on a model made by
// scripts/gen-model (QD_BENCH_ARTIFACTS artifacts, default 100000): reading
// the description (beside a plain simdjson On-Demand walk that touches every
// value of the same text, the floor a reader could reach), loading it into the artifact database, running each
// metric family (and all fifteen metrics as the program runs them) and
// writing the results in each format. Each family runs against the bundle
// and the interpreter as the program sets them up, so a figure that moves
// names the phase that moved.

#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/report/ReportWriter.hpp"
#include "dashboard/run/AlgorithmService.hpp"
#include "dashboard/run/MetricRunner.hpp"
#include "dashboard/run/ModelInterpreter.hpp"
#include "dashboard/run/ResultRows.hpp"

#include "host/foundation/i18n/ustring.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace {

const char* const modelName = "generated.json";

std::size_t artifactCount()
{
    const char* count = std::getenv("QD_BENCH_ARTIFACTS");
    return count != nullptr ? std::stoul(count) : 100000;
}

// The generated model's text, made once.
const std::string& modelText()
{
    static const std::string text = [] {
        const std::string command = std::string(QD_GEN_MODEL) + " " + std::to_string(artifactCount());
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            throw std::runtime_error("cannot run " + command);
        }
        std::string out;
        char buffer[1 << 16];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        if (::pclose(pipe) != 0) {
            throw std::runtime_error(command + " failed");
        }
        return out;
    }();
    return text;
}

// The graph and the algorithm service as the program has them for a run,
// made once; each run gets an interpreter of its own, as a program run does,
// so that none takes the answers another one remembered.
struct Session {
    qddash::ModelGraph graph {qddash::readModelDescription(modelText(), modelName), modelName};
    qddash::AlgorithmService service {qddash::AlgorithmService::defaultBundlePath()};
};

Session& session()
{
    static Session s;
    return s;
}

// Counts the rows and drops them.
class CountingSink : public qddash::ReportSink {
public:
    void addResult(const qddash::MetricHandle& /*metric*/, const qddash::ResultValue& /*value*/,
                   const std::vector<qddash::NodeIndex>& artifacts,
                   const std::vector<qddash::NodeIndex>& /*forArtifacts*/) override
    {
        ++rows_;
        benchmark::DoNotOptimize(artifacts.data());
    }
    void addError(const qddash::MetricHandle& /*metric*/, const std::vector<qddash::NodeIndex>& /*artifacts*/,
                  const std::string& message) override
    {
        throw std::runtime_error("a run raised: " + message);
    }

    std::size_t getRows() const { return rows_; }

private:
    std::size_t rows_ = 0;
};

// Keeps the rows to write them again.
class RecordingSink : public qddash::ReportSink {
public:
    struct Row {
        const qddash::MetricHandle* metric;
        qddash::ResultValue value;
        std::vector<qddash::NodeIndex> artifacts;
        std::vector<qddash::NodeIndex> forArtifacts;
    };

    void addResult(const qddash::MetricHandle& metric, const qddash::ResultValue& value,
                   const std::vector<qddash::NodeIndex>& artifacts,
                   const std::vector<qddash::NodeIndex>& forArtifacts) override
    {
        rows_.push_back(Row {&metric, value, artifacts, forArtifacts});
    }
    void addError(const qddash::MetricHandle& /*metric*/, const std::vector<qddash::NodeIndex>& /*artifacts*/,
                  const std::string& message) override
    {
        throw std::runtime_error("a run raised: " + message);
    }

    std::vector<Row> releaseRows() { return std::move(rows_); }

private:
    std::vector<Row> rows_;
};

// Swallows what the writers write.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return c; }
    std::streamsize xsputn(const char* /*s*/, std::streamsize n) override { return n; }
};

// The published identifiers in the program's order, of the family `family`.
std::vector<std::string> metricsOf(const std::string& family)
{
    Session& s = session();
    std::vector<std::string> ids;
    for (const std::string& id : s.service.getPublishedIDs()) {
        const std::unique_ptr<metric::Algorithm> algorithm
            = s.service.getFactory().createAlgorithm(fl::i18n::utf8_to_ustring(id));
        const bool wrapper
            = dynamic_cast<const metric::tl::TELVARImplementedAlgorithmMixin*>(algorithm.get()) != nullptr;
        const bool hierarchy = id == "qdcomp.LayerDepth" || id == "qdcomp.LayerBreadth";
        const bool code = id == "qdcomp.TELVARDecisions" || id == "qdcomp.TELVAReLOC";
        const bool aggregation = id == "qdcomp.CyclomaticComplexity";
        if (family == "all" || (family == "wrappers" && wrapper) || (family == "hierarchy" && hierarchy)
            || (family == "code" && code) || (family == "aggregation" && aggregation)) {
            ids.push_back(id);
        }
    }
    return ids;
}

// The handles of a run of `ids`.
std::vector<qddash::MetricHandle> handlesOf(const std::vector<std::string>& ids)
{
    std::vector<qddash::MetricHandle> metrics;
    for (const std::string& id : ids) {
        metrics.emplace_back(id, metrics.size());
    }
    return metrics;
}

void runAll(const std::vector<qddash::MetricHandle>& metrics, qddash::ReportSink& sink)
{
    Session& s = session();
    const qddash::ModelInterpreter interpreter(s.graph, s.service.getFactory(), s.service.getPublishedIDs());
    qddash::MetricRunner runner(s.service.getFactory(), s.graph);
    std::vector<qddash::MetricRunner::Run> runs;
    for (const qddash::MetricHandle& metric : metrics) {
        runs.push_back({metric, false});
    }
    runner.runAll(
        runs, [&sink](std::size_t) -> qddash::ReportSink& { return sink; }, [](std::size_t) {},
        qddash::MetricRunner::availableCores());
}

// The rows of all fifteen metrics, made once.
const std::vector<RecordingSink::Row>& allRows()
{
    static const std::vector<qddash::MetricHandle> metrics = handlesOf(metricsOf("all"));
    static const std::vector<RecordingSink::Row> rows = [] {
        RecordingSink sink;
        runAll(metrics, sink);
        return sink.releaseRows();
    }();
    return rows;
}

void BM_ReadModel(benchmark::State& state)
{
    const std::string& text = modelText();
    for (auto _ : state) {
        qddash::ModelDescription description = qddash::readModelDescription(text, modelName);
        benchmark::DoNotOptimize(description);
        // A run hands the description on to the graph; freeing it is no
        // part of reading.
        state.PauseTiming();
        description = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["artifacts"] = static_cast<double>(artifactCount());
}

// Every value of `value`: strings unescaped, numbers parsed.
simdjson::error_code touch(simdjson::ondemand::value value, std::size_t& strings)
{
    simdjson::ondemand::json_type type {};
    if (const auto error = value.type().get(type)) {
        return error;
    }
    switch (type) {
    case simdjson::ondemand::json_type::object: {
        simdjson::ondemand::object object;
        if (const auto error = value.get_object().get(object)) {
            return error;
        }
        for (auto element : object) {
            simdjson::ondemand::field field;
            std::string_view key;
            if (const auto error = std::move(element).get(field)) {
                return error;
            }
            if (const auto error = field.unescaped_key().get(key)) {
                return error;
            }
            strings += key.size();
            if (const auto error = touch(field.value(), strings)) {
                return error;
            }
        }
        return simdjson::SUCCESS;
    }
    case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array array;
        if (const auto error = value.get_array().get(array)) {
            return error;
        }
        for (auto element : array) {
            if (const auto error = element.error() ? element.error() : touch(element.value_unsafe(), strings)) {
                return error;
            }
        }
        return simdjson::SUCCESS;
    }
    case simdjson::ondemand::json_type::string: {
        std::string_view text;
        const auto error = value.get_string().get(text);
        strings += text.size();
        return error;
    }
    case simdjson::ondemand::json_type::number: {
        double number = 0;
        const auto error = value.get_double().get(number);
        benchmark::DoNotOptimize(number);
        return error;
    }
    case simdjson::ondemand::json_type::boolean: {
        bool b = false;
        return value.get_bool().get(b);
    }
    case simdjson::ondemand::json_type::null:
        return value.is_null().error();
    }
    return simdjson::SUCCESS;
}

// The floor of the reading: simdjson's On-Demand parser over the same text,
// already padded, every value touched and nothing kept.
void BM_ReadModelOnDemandWalk(benchmark::State& state)
{
    const simdjson::padded_string text(modelText());
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        std::size_t strings = 0;
        simdjson::ondemand::document doc;
        simdjson::ondemand::value root;
        if (parser.iterate(text).get(doc) || doc.get_value().get(root) || touch(root, strings)) {
            state.SkipWithError("the model is not JSON");
            break;
        }
        benchmark::DoNotOptimize(strings);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_LoadGraph(benchmark::State& state)
{
    const std::string& text = modelText();
    for (auto _ : state) {
        state.PauseTiming();
        qddash::ModelDescription description = qddash::readModelDescription(text, modelName);
        state.ResumeTiming();
        auto graph = std::make_unique<qddash::ModelGraph>(std::move(description), modelName);
        state.PauseTiming();
        graph.reset();
        state.ResumeTiming();
    }
    state.counters["artifacts"] = static_cast<double>(artifactCount());
}

void BM_RunFamily(benchmark::State& state, const std::string& family)
{
    const std::vector<std::string> ids = metricsOf(family);
    const std::vector<qddash::MetricHandle> metrics = handlesOf(ids);
    std::size_t rows = 0;
    for (auto _ : state) {
        CountingSink sink;
        runAll(metrics, sink);
        rows = sink.getRows();
    }
    state.counters["metrics"] = static_cast<double>(ids.size());
    state.counters["rows"] = static_cast<double>(rows);
}

// The node index of every artifact, as each result's artifacts are turned
// into the rows' nodes.
void BM_NodeIndices(benchmark::State& state)
{
    Session& s = session();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qddash::nodesOf(s.graph, s.graph.getArtifacts()));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.graph.getArtifacts().size()));
}

void BM_WriteResults(benchmark::State& state, qddash::ReportFormat format)
{
    const std::vector<RecordingSink::Row>& rows = allRows();
    NullBuffer buffer;
    std::ostream out(&buffer);
    for (auto _ : state) {
        const std::unique_ptr<qddash::ReportWriter> writer = qddash::makeReportWriter(format, out, session().graph);
        for (const RecordingSink::Row& row : rows) {
            writer->addResult(*row.metric, row.value, row.artifacts, row.forArtifacts);
        }
        writer->finish();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}

BENCHMARK(BM_ReadModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadModelOnDemandWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGraph)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunFamily, hierarchy, std::string("hierarchy"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunFamily, code, std::string("code"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunFamily, aggregation, std::string("aggregation"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunFamily, wrappers, std::string("wrappers"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunFamily, all, std::string("all"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeIndices)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteResults, csv, qddash::ReportFormat::Csv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteResults, json, qddash::ReportFormat::Json)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteResults, table, qddash::ReportFormat::Table)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
