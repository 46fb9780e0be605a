// The metric runner on the built bundle: runs spread over threads give the
// rows of running each metric in turn, and cyclomatic complexity takes the
// decision counts already made instead of fetching the scripts again.
#include "dashboard/run/MetricRunner.hpp"

#include "tests/dashboard/run/MetricHandles.hpp"
#include "tests/dashboard/run/RowRecorder.hpp"

#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/run/AlgorithmService.hpp"
#include "dashboard/run/ModelInterpreter.hpp"

#include "host/interpreter/cmddistributor/CmdDistributor.hpp"
#include "host/interpreter/tvm/TVM.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the QD_GEN_MODEL program with the artifact count as its argument and returns what it writes
// to standard output. Throws if the pipe can't be opened or the program ends with a status other
// than zero.
std::string generatedModel(std::size_t artifacts)
{
    const std::string command = std::string(QD_GEN_MODEL) + " " + std::to_string(artifacts);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    // fread gives a short count at the end of the output and then 0, which ends the loop. The
    // buffer has no terminator, so just the n bytes read are appended.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, n);
    }
    // A generator that fails midway has already written part of a model; its exit status, known
    // once pclose has waited for it, keeps that part from being used.
    if (::pclose(pipe) != 0) {
        throw std::runtime_error(command + " failed");
    }
    return text;
}

using Recorder = qdtest::RowRecorder;

// Runs `metrics` with runAll, every row to `sink`; says which runs were
// done in which order in `done`.
void runAll(qddash::MetricRunner& runner, const std::vector<qddash::MetricHandle>& metrics, qddash::ReportSink& sink,
            std::size_t threads, std::vector<std::size_t>* done = nullptr)
{
    std::vector<qddash::MetricRunner::Run> runs;
    for (const qddash::MetricHandle& metric : metrics) {
        runs.push_back({metric, false});
    }
    // Every run index gets the same sink, so the recorded rows also show the order in which the
    // runner hands the runs over.
    runner.runAll(
        runs, [&sink](std::size_t) -> qddash::ReportSink& { return sink; },
        [done](std::size_t i) {
            if (done != nullptr) {
                done->push_back(i);
            }
        },
        threads);
}

// The tests share one AlgorithmService: it is made from the bundle before the first test of the
// suite and deleted after the last, so each test makes its own graph, interpreter and runner but
// not its own service.
class MetricRunnerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        service = new qddash::AlgorithmService(qddash::AlgorithmService::defaultBundlePath());
    }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
    }

    static qddash::AlgorithmService* service;
};

qddash::AlgorithmService* MetricRunnerTest::service = nullptr;

TEST_F(MetricRunnerTest, RunsOnThreadsGiveTheRowsOfEachRunInTurn)
{
    struct Model {
        const char* why;
        std::string text;
    };
    std::string example;
    {
        std::FILE* file = std::fopen(QD_EXAMPLE_MODEL, "rb");
        ASSERT_NE(file, nullptr);
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            example.append(buffer, n);
        }
        std::fclose(file);
    }
    // Kept to two models, as every published metric runs twice on each: once in turn and once on
    // threads.
    const Model models[] = {
        {"the example", example},
        // several slices of every per-artifact family
        {"a generated model", generatedModel(12000)},
    };
    for (const Model& m : models) {
        SCOPED_TRACE(m.why);
        const qddash::ModelGraph graph(qddash::readModelDescription(m.text, "m.json"), "m.json");
        const qddash::ModelInterpreter interpreter(graph, service->getFactory(), service->getPublishedIDs());
        const std::vector<qddash::MetricHandle> ids = qdtest::handlesOf(service->getPublishedIDs());

        // The expected rows: each metric run alone, in the order of the handles. The threaded runs
        // get a runner of their own but the same handles and graph, so the rows can be compared as
        // they stand.
        Recorder oneByOne;
        qddash::MetricRunner sequential(service->getFactory(), graph);
        for (const qddash::MetricHandle& id : ids) {
            sequential.run(id, oneByOne);
        }
        Recorder threaded;
        qddash::MetricRunner parallel(service->getFactory(), graph);
        std::vector<std::size_t> done;
        runAll(parallel, ids, threaded, 6, &done);
        // Two empty recordings would be equal too; asking for more rows than metrics keeps the
        // next check from passing on nothing.
        EXPECT_GT(oneByOne.rows.size(), ids.size());
        EXPECT_EQ(threaded.rows, oneByOne.rows);
        // The callback must come once for each run, by rising index: for three runs, 0 1 2. A run
        // left out, repeated or reported early makes the lists differ.
        std::vector<std::size_t> inOrder(ids.size());
        for (std::size_t i = 0; i < inOrder.size(); ++i) {
            inOrder[i] = i;
        }
        EXPECT_EQ(done, inOrder);
    }
}

TEST_F(MetricRunnerTest, CyclomaticComplexityTakesTheDecisionCountsMadeBeforeInTheSameRuns)
{
    const qddash::ModelGraph graph(qddash::readModelDescription(generatedModel(3000), "m.json"), "m.json");
    std::size_t charts = 0;
    for (const std::size_t a : graph.getCodeArtifacts()) {
        charts += graph.getArtifacts()[a]->getType() == "pv_chart" ? 1 : 0;
    }
    // With no charts every request count below would be 0 and the test would show nothing.
    ASSERT_GT(charts, qddash::RunPlan::sliceSize / 4);
    // The order matters: the decision counts come before the complexity that takes them, and
    // complexity comes last so that its rows end the recording.
    const std::vector<qddash::MetricHandle> metrics
        = qdtest::handlesOf({"qdcomp.TELVARDecisions", "qdcomp.TELVAReLOC", "qdcomp.CyclomaticComplexity"});
    const qddash::MetricHandle& complexity = metrics[2];

    // On its own, complexity has no earlier counts to take and fetches each chart's script once.
    // These rows are what the later runs must match.
    Recorder alone;
    {
        const qddash::ModelInterpreter interpreter(graph, service->getFactory(), service->getPublishedIDs());
        qddash::MetricRunner runner(service->getFactory(), graph);
        runner.run(complexity, alone);
        EXPECT_EQ(interpreter.getSession().getVM()->getCmdDistributor()->requestsRun(), charts);
    }
    for (const std::size_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const qddash::ModelInterpreter interpreter(graph, service->getFactory(), service->getPublishedIDs());
        qddash::MetricRunner runner(service->getFactory(), graph);
        Recorder rows;
        runAll(runner, metrics, rows, threads);
        // Each chart's script is fetched by the decision count and the
        // effective lines, each on the asking thread; cyclomatic complexity
        // does not ask.
        const auto& distributor = *interpreter.getSession().getVM()->getCmdDistributor();
        // With 100 charts this is 200 requests; 300 would mean that complexity had fetched the
        // scripts again.
        EXPECT_EQ(distributor.requestsRun(), 2 * charts);
        EXPECT_EQ(distributor.requestsAnsweredHere(), 2 * charts);
        // One row per code artifact for each of the three metrics. It is an ASSERT because the
        // next step counts back from the end and needs that many rows to be there.
        ASSERT_EQ(rows.rows.size(), 3 * graph.getCodeArtifacts().size());
        const std::vector<std::string> complexityRows(rows.rows.end() - static_cast<std::ptrdiff_t>(alone.rows.size()),
                                                      rows.rows.end());
        EXPECT_EQ(complexityRows, alone.rows);

        // A later run on its own makes the counts itself, alike.
        Recorder again;
        // The same runner, now without the decision counts in the same call: one more request per
        // chart, so 2 * charts becomes 3 * charts. Counts from the earlier runs are not kept for
        // it.
        runner.run(complexity, again);
        EXPECT_EQ(again.rows, alone.rows);
        EXPECT_EQ(distributor.requestsRun(), 3 * charts);
    }
}

} // namespace
