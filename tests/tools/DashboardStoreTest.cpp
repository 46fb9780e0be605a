// qd-dashboard's stored runs end to end, on SQLite and on PostgreSQL: runs
// recorded with --store, read back by history and compared by diff; limits
// that gate a run with exit status 3; runs interrupted, concurrent, or
// refused by a newer store.

#include "dashboard/store/ModelDigest.hpp"
#include "dashboard/store/RunStore.hpp"
#include "tests/dashboard/store/TestStores.hpp"
#include "tests/tools/DashboardProcess.hpp"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using qdtest::dashboard;
using qdtest::Engine;
using qdtest::Outcome;
using qdtest::readFile;
using qdtest::Scratch;
using testing::HasSubstr;

namespace {

// Runs are given this path as it stands and history must report the same text as their model, so
// it serves both as an argument and as an expected value.
const std::string exampleModel = QD_EXAMPLE_MODEL;

// The example with one more `if` in scale, on a line that was code already:
// its decisions and so its cyclomatic complexity grow by one, its effective
// lines stay.
std::string changedExample()
{
    std::string text = readFile(exampleModel);
    // The search runs over the raw JSON, where a line break inside a script is a backslash
    // followed by `n`; hence the doubled backslash here and in the replacement.
    const std::string line = "    y = 2*x\\n  else";
    const std::size_t at = text.find(line);
    if (at == std::string::npos) {
        // Returning the text unchanged would surface much later as a diff with no rows, so a
        // reworded example stops here with the reason.
        throw std::runtime_error("the example no longer has scale's line \"y = 2*x\"");
    }
    // Scale goes from 2 decisions to 3 and from complexity 3 to 4, the numbers the diff test
    // expects. Keeping the `if` on the same line is what leaves TELVAReLOC out of that diff.
    return text.replace(at, line.size(), "    if x > 1, y = 2*x, end\\n  else");
}

// Whether `text` is a UTC time to the second, as 2026-12-23T19:00:00Z.
bool isIsoTime(const std::string& text)
{
    // `d` stands for any digit and every other character for itself. Only the shape is checked,
    // not whether the month or hour exists.
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // The equal lengths checked above keep `text[i]` in range. The cast is needed because
        // `std::isdigit` is undefined for a negative `char`.
        if (shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) == 0 : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

json parsed(const Outcome& outcome)
{
    // With exceptions off, malformed output becomes a discarded value instead of a throw. On such
    // a value `contains` is false, so a check like the one for "violations" fails in the ordinary
    // way.
    return json::parse(outcome.out, nullptr, false);
}

// The rows of `run --format json` as history lists them, without the run.
json asValues(const json& results)
{
    // Starting from an explicit array makes an empty result list compare as `[]`; a
    // default-constructed `json` would be null and unequal to it.
    json values = json::array();
    for (const json& r : results) {
        values.push_back(
            {{"metric", r["metric"]}, {"artifacts", r["artifacts"]}, {"for", r["for"]}, {"value", r["value"]}});
    }
    return values;
}

// Picks one run's rows out of history in the order listed and drops their "run" key, which leaves
// the shape `asValues` builds. The two compare with `==`, so row order counts and any additional
// key in a history row would show as a difference.
json valuesOfRun(const json& history, std::int64_t run)
{
    json values = json::array();
    for (const json& v : history["values"]) {
        if (v["run"] == run) {
            json copy = v;
            copy.erase("run");
            values.push_back(copy);
        }
    }
    return values;
}

// Fixture for the tests that run once per engine. The base class supplies the store under test
// through `store()`, and the helpers here add it to the command line, so a test spells out only
// the arguments that matter to it.
class DashboardStoreTest : public qdtest::StoreEngineTest {
protected:
    // The arguments are taken by value because they are edited: the command goes in front and the
    // store at the end, so a model path passed first stays the first argument after `run`.
    Outcome run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "run");
        args.insert(args.end(), {"--store", store()});
        return dashboard(args);
    }

    // A failing status is recorded with EXPECT, so the caller still gets whatever was parsed and
    // must check the number of runs before indexing into it.
    json history(std::vector<std::string> args = {}) const
    {
        args.insert(args.begin(), {"history", "--store", store(), "--format", "json"});
        const Outcome outcome = dashboard(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return parsed(outcome);
    }

    // GoogleTest builds a new fixture object for each test, so files written here are not shared
    // between tests or engines.
    Scratch scratch_;
};

TEST_P(DashboardStoreTest, LabelledRunsThenHistoryAndDiff)
{
    const std::string changed = scratch_.write("changed.json", changedExample());
    // The baseline names neither a model nor a store. Comparing it with the stored runs of
    // `exampleModel` therefore also relies on the example being the default model.
    const Outcome plain = dashboard({"run", "--format", "json"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const auto& [model, label] : std::vector<std::pair<std::string, std::string>> {
             {exampleModel, "rev-1"}, {exampleModel, "rev-2"}, {changed, "rev-3 changed"}}) {
        const Outcome stored = run({model, "--label", label, "--format", "json"});
        ASSERT_EQ(stored.status, 0) << stored.err;
        EXPECT_THAT(stored.err, HasSubstr("stored as run "));
        // Storing changes nothing in what the run prints.
        if (model == exampleModel) {
            EXPECT_EQ(stored.out, plain.out);
        }
    }

    const json all = history();
    // An ASSERT, because the code below indexes the first three runs.
    ASSERT_EQ(all["runs"].size(), 3U) << all.dump(2);
    const std::vector<std::string> labels = {"rev-1", "rev-2", "rev-3 changed"};
    for (std::size_t i = 0; i < 3; ++i) {
        const json& r = all["runs"][i];
        EXPECT_EQ(r["label"], labels[i]);
        EXPECT_TRUE(isIsoTime(r["time"].get<std::string>())) << r["time"];
        EXPECT_EQ(r["digest"], qddash::sha256Of(readFile(i < 2 ? exampleModel : changed)));
        EXPECT_EQ(r["model"], i < 2 ? exampleModel : changed);
    }
    // Only the order of the numbers is checked here. The expectations below take the actual
    // numbers from history instead of assuming 1, 2 and 3.
    EXPECT_LT(all["runs"][0]["run"], all["runs"][1]["run"]);
    // Every row of a run is kept as the run printed it.
    EXPECT_EQ(valuesOfRun(all, all["runs"][0]["run"]), asValues(parsed(plain)["results"]));
    EXPECT_EQ(valuesOfRun(all, all["runs"][1]["run"]), asValues(parsed(plain)["results"]));

    // Unchanged runs differ in nothing.
    const Outcome same = dashboard(
        {"diff", "--store", store(), all["runs"][0]["run"].dump(), all["runs"][1]["run"].dump(), "--format", "json"});
    // The run numbers were passed as `dump()` text, which for an integer is its plain decimal
    // digits.
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(parsed(same)["changes"], json::array());
    // An empty list of changes could also come from comparing nothing, so the unchanged count must
    // equal the number of rows the run printed.
    EXPECT_EQ(parsed(same)["summary"]["unchanged"], parsed(plain)["results"].size());

    // By default the last two: exactly the two rows the extra `if` moves.
    const Outcome last = dashboard({"diff", "--store", store(), "--format", "json"});
    ASSERT_EQ(last.status, 0) << last.err;
    json diff = parsed(last);
    // With the summary removed, the comparison is exact over the rest: the two run numbers and the
    // changes in their order, with no other key allowed.
    diff.erase("summary");
    EXPECT_EQ(diff,
              json::parse(R"({"from": )" + all["runs"][1]["run"].dump() + R"(, "to": )" + all["runs"][2]["run"].dump()
                          + R"(, "changes": [
        {"metric": "qdcomp.TELVARDecisions", "artifacts": ["scale"], "for": ["scale"], "before": 2, "after": 3,
         "delta": 1},
        {"metric": "qdcomp.CyclomaticComplexity", "artifacts": [], "for": ["scale"], "before": 3, "after": 4,
         "delta": 1}]})"));
    const Outcome table = dashboard({"diff", "--store", store()});
    EXPECT_THAT(table.out, HasSubstr("2 row(s) differ from run " + all["runs"][1]["run"].dump() + " (rev-2) to run "));
    // In the pattern a space followed by `+` matches padding of any width, while `\\+1` is the
    // literal sign of the delta.
    EXPECT_THAT(table.out, testing::ContainsRegex("qdcomp.TELVARDecisions +2 +3 +\\+1 +scale +scale\n"));
    const Outcome csv = dashboard({"diff", "--store", store(), "--format", "csv"});
    // The complexity row has an empty artifacts field because its result carries none. The last
    // column, artifacts_before, is empty in both rows.
    EXPECT_EQ(csv.out,
              "metric,artifacts,for,before,after,delta,artifacts_before\n"
              "qdcomp.TELVARDecisions,scale,scale,2,3,+1,\n"
              "qdcomp.CyclomaticComplexity,,scale,3,4,+1,\n");

    // History narrowed to one metric and one artifact: speed's decisions in
    // each run.
    const json speed = history({"--metric", "qdcomp.TELVARDecisions", "--artifact", "speed"});
    // One row for each of the three runs. The changed model touches only scale, so speed has 4
    // decisions in the third run as well.
    ASSERT_EQ(speed["values"].size(), 3U) << speed.dump(2);
    for (const json& v : speed["values"]) {
        EXPECT_EQ(v["value"], 4);
        EXPECT_EQ(v["for"], json::array({"speed"}));
    }
}

TEST_P(DashboardStoreTest, StoredRunKeepsItsViolations)
{
    // Two limits, one exceeded: speed's 4 decisions are above 3, while the longest script has 10
    // effective lines, far below 100. Exactly one violation must be stored, and the run must be
    // kept although it exits with 3.
    const Outcome gated = run({"--max", "qdcomp.TELVARDecisions=3", "--max", "qdcomp.TELVAReLOC=100"});
    EXPECT_EQ(gated.status, 3) << gated.err;
    // The violations are read through the store's own interface, not through the program. `this->`
    // is needed because the local variable hides the fixture's `store()`.
    const auto store = qddash::openRunStore(this->store(), qddash::StoreAccess::ReadOnly);
    const auto runs = store->getRuns();
    ASSERT_EQ(runs.size(), 1U);
    const auto violations = store->getViolations(runs[0].id);
    ASSERT_EQ(violations.size(), 1U);
    EXPECT_EQ(violations[0].metric, "qdcomp.TELVARDecisions");
    EXPECT_EQ(violations[0].forIds, qddash::IdList {std::string("speed")});
    EXPECT_EQ(violations[0].value, qddash::ResultValue(std::uint64_t {4}));
    EXPECT_EQ(violations[0].limit, 3U);
}

TEST_P(DashboardStoreTest, InterruptedRunLeavesNoPartialRun)
{
    ASSERT_EQ(run({}).status, 0);
    // Result rows are counted in the table itself, so rows left behind by the cut run are noticed
    // even if no listed run owns them.
    const std::string rowsBefore = fresh().query("SELECT count(*) FROM qd_results");

    // A model large enough that the run is still going when its first
    // results are out.
    const std::string model = qdtest::generatedModel(scratch_, 100000);
    const std::string out = scratch_.file("out");
    qdtest::Launch launch;
    // Output goes to a file so that the test can watch it grow while the process is still running.
    launch.outputPath = out;
    qdtest::DashboardProcess cut({"run", model, "--format", "json", "--store", store(), "--label", "cut"}, launch);
    // The signal must not be sent before output has appeared; otherwise it might arrive before the
    // run has begun its work.
    ASSERT_TRUE(qdtest::waitForBytes(out, 4096)) << "the run printed nothing in two minutes";
    cut.signal(SIGINT);
    const Outcome interrupted = cut.wait();
    // Still running when the signal came: ended by it, not finished.
    EXPECT_EQ(interrupted.status, 128 + SIGINT) << interrupted.err;

    const json after = history();
    // Only the first, complete run may be listed; the one labelled "cut" must be absent.
    ASSERT_EQ(after["runs"].size(), 1U) << after["runs"].dump();
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_results"), rowsBefore);
    // And the store takes the next run.
    EXPECT_EQ(run({"--label", "next"}).status, 0);
    EXPECT_EQ(history()["runs"].size(), 2U);
}

TEST_P(DashboardStoreTest, ConcurrentRunsAllArrive)
{
    // Eight CI jobs at once, into a store none of them has seen.
    constexpr int jobs = 8;
    // All processes are started before the first is waited for, which lets them overlap. Waiting
    // inside the starting loop would run them one after another.
    std::vector<std::unique_ptr<qdtest::DashboardProcess>> processes;
    for (int j = 0; j < jobs; ++j) {
        qdtest::Launch launch;
        // Each job writes to its own file, so the outputs cannot mix and the first can serve as
        // the reference below.
        launch.outputPath = scratch_.file("out" + std::to_string(j));
        processes.push_back(std::make_unique<qdtest::DashboardProcess>(
            std::vector<std::string> {"run", "--store", store(), "--label", "job " + std::to_string(j), "--format",
                                      "json"},
            launch));
    }
    for (const auto& process : processes) {
        const Outcome outcome = process->wait();
        EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
    // Read only after every process has ended, so the file is complete. All jobs run the same
    // default model, so one job's rows are the expected rows of all.
    const json expected = asValues(json::parse(readFile(scratch_.file("out0")))["results"]);
    const json all = history();
    ASSERT_EQ(all["runs"].size(), static_cast<std::size_t>(jobs));
    std::set<std::string> labels;
    std::int64_t number = 0;
    for (const json& r : all["runs"]) {
        labels.insert(r["label"].get<std::string>());
        // Comparing each run's rows separately catches rows filed under another job's number,
        // which a total count would miss.
        EXPECT_EQ(valuesOfRun(all, r["run"]), expected) << "run " << r["run"];
        // Each its own number, one above the last.
        EXPECT_EQ(r["run"], ++number);
    }
    // The set drops duplicates, so eight labels among eight runs mean that each job was stored
    // exactly once.
    EXPECT_EQ(labels.size(), static_cast<std::size_t>(jobs));
}

TEST_P(DashboardStoreTest, NewerSchemaIsRefused)
{
    // This run creates the store and its schema, which gives the next statement a version to
    // overwrite.
    ASSERT_EQ(run({}).status, 0);
    // The version lives in a different place on each engine: in the database header on SQLite, in
    // a table on PostgreSQL.
    fresh().query(sqlite() ? "PRAGMA user_version = 9" : "UPDATE qd_schema SET version = 9");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
             {"run", "--store", store()}, {"history", "--store", store()}, {"diff", "--store", store()}}) {
        const Outcome refused = dashboard(args);
        EXPECT_EQ(refused.status, 2) << args[0];
        EXPECT_THAT(refused.err, HasSubstr("schema version 9, written by a newer qd-dashboard")) << args[0];
        // Empty output shows that `run` is refused before it prints any result, not after
        // computing them.
        EXPECT_EQ(refused.out, "") << args[0];
    }
    // Still one run: the refused `run` added nothing to the newer store.
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_runs"), "1");
}

// Runs every TEST_P above once for each engine; a new engine joins the suite by being added to
// this list.
INSTANTIATE_TEST_SUITE_P(Engines, DashboardStoreTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         qdtest::engineTestName);

TEST(DashboardLimits, LimitsGateTheRun)
{
    const Scratch scratch;
    const std::string three = scratch.write("three.json", R"({"qdcomp.TELVARDecisions": {"max": 3}})");
    // Without recorded answers a wrapper's run raises.
    json unanswered = json::parse(readFile(exampleModel));
    // Only the wrapper metrics depend on these answers. Decisions are counted from the scripts, so
    // speed still exceeds its limit in the raising case.
    unanswered.erase("interpreter");
    const std::string raising = scratch.write("unanswered.json", unanswered.dump());
    struct Case {
        const char* why;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> violating; // the "for" of each violation, in order
    };
    // Complexity is decisions plus one: scale 3, ctrlChart 4, speed 5, valveChart 2, limit 3. With
    // a limit of 3 only ctrlChart and speed are above it; scale and limit sit exactly on it and
    // pass.
    const std::vector<Case> cases = {
        {"speed has 4 decisions", {"--max", "qdcomp.TELVARDecisions=3"}, 3, {"speed"}},
        {"4 is within a limit of 4", {"--max", "qdcomp.TELVARDecisions=4"}, 0, {}},
        {"from a file", {"--limits", three}, 3, {"speed"}},
        {"the command line over the file", {"--limits", three, "--max", "qdcomp.TELVARDecisions=4"}, 0, {}},
        {"another metric: cyclomatic complexity above 3",
         {"--max", "qdcomp.CyclomaticComplexity=3"},
         3,
         {"ctrlChart", "speed"}},
        {"a run that raises still gives 3",
         {raising, "--metric", "qdcomp.ComponentInterfaceSignals", "--metric", "qdcomp.TELVARDecisions", "--max",
          "qdcomp.TELVARDecisions=3"},
         3,
         {"speed"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"run", "--format", "json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome outcome = dashboard(args);
        EXPECT_EQ(outcome.status, c.status) << c.why << "\n" << outcome.err;
        const json report = parsed(outcome);
        // The key must be present even when nothing is exceeded: once limits are given, an empty
        // list says that they were checked.
        ASSERT_TRUE(report.contains("violations")) << c.why;
        std::vector<std::string> violating;
        for (const json& v : report["violations"]) {
            violating.push_back(v["for"][0].get<std::string>());
            // Strictly greater, since a value equal to its limit is no violation.
            EXPECT_GT(v["value"].get<std::uint64_t>(), v["limit"].get<std::uint64_t>()) << c.why;
            EXPECT_EQ(v.size(), 5U) << c.why << ": " << v.dump();
        }
        EXPECT_EQ(violating, c.violating) << c.why;
        // Only the case whose first argument is the unanswered model has an error. A raising run
        // alone exits with 1, so its 3 shows that an exceeded limit takes precedence.
        EXPECT_EQ(report["errors"].size(), c.args[0] == raising ? 1U : 0U) << c.why;
    }
    // Without limits the report is as it always was.
    EXPECT_FALSE(parsed(dashboard({"run", "--format", "json"})).contains("violations"));
    // The table lists the violation after the results.
    const Outcome table = dashboard({"run", "--max", "qdcomp.TELVARDecisions=3"});
    EXPECT_EQ(table.status, 3);
    // The closing `$` requires the violations to be the last thing printed, with nothing after
    // their final row.
    EXPECT_THAT(table.out,
                testing::ContainsRegex("1 result\\(s\\) above their limit:\nmetric +value +limit +for +artifacts\n"
                                       "qdcomp.TELVARDecisions +4 +3 +speed +speed\n$"));
}

TEST(DashboardLimits, BadLimitsStopTheRun)
{
    const Scratch scratch;
    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::string message;
    };
    // Positions count from 1 and point at the key. In maxes.json the two "max" keys open at
    // columns 29 and 39; for 1e400 the column is again 29, although the number itself starts at
    // 36. 18446744073709551616 is two to the power 64, one more than an unsigned 64-bit integer
    // holds.
    const std::vector<Case> cases = {
        {"no number", {"--max", "qdcomp.TELVARDecisions"}, "expected ID=N"},
        {"a negative number", {"--max", "qdcomp.TELVARDecisions=-1"}, "whole number"},
        {"beyond 64 bits", {"--max", "qdcomp.TELVARDecisions=18446744073709551616"}, "whole number"},
        {"twice", {"--max", "qdcomp.TELVARDecisions=1", "--max", "qdcomp.TELVARDecisions=2"}, "already has a limit"},
        {"an unknown metric", {"--max", "qdcomp.Nothing=1"}, "\"qdcomp.Nothing\", which is not a metric"},
        {"a file that is not there", {"--limits", scratch.file("none.json")}, "cannot read the limits"},
        {"a file that is not JSON", {"--limits", scratch.write("bad.json", "{max")}, "not JSON"},
        {"a limit that is not an object",
         {"--limits", scratch.write("flat.json", R"({"qdcomp.TELVARDecisions": 3})")},
         "expected {\"max\": N}"},
        {"a key other than max",
         {"--limits", scratch.write("min.json", R"({"qdcomp.TELVARDecisions": {"max": 3, "min": 1}})")},
         "unknown key \"min\""},
        // Each error names the file, and where in it.
        {"a metric given twice",
         {"--limits",
          scratch.write("twice.json",
                        "{\"qdcomp.TELVARDecisions\": {\"max\": 3},\n"
                        " \"qdcomp.TELVARDecisions\": {\"max\": 9}}")},
         "twice.json:2:2: duplicate limit for \"qdcomp.TELVARDecisions\" (the first at 1:2)"},
        {"max given twice",
         {"--limits", scratch.write("maxes.json", R"({"qdcomp.TELVARDecisions": {"max": 3, "max": 9}})")},
         "maxes.json:1:39: \"qdcomp.TELVARDecisions\": duplicate key \"max\" (the first at 1:29)"},
        {"a number beyond a double",
         {"--limits", scratch.write("huge.json", R"({"qdcomp.TELVARDecisions": {"max": 1e400}})")},
         "huge.json:1:29: \"qdcomp.TELVARDecisions\".max: expected a whole number from 0 to 18446744073709551615, "
         "not 1e400"},
        {"a directory", {"--limits", scratch.file("")}, scratch.file("") + ": cannot read the limits (Is a directory)"},
        {"a model error still wins",
         {scratch.write("broken.json", "{"), "--max", "qdcomp.TELVARDecisions=3"},
         "broken.json"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome outcome = dashboard(args);
        EXPECT_EQ(outcome.status, 2) << c.why;
        EXPECT_THAT(outcome.err, HasSubstr(c.message)) << c.why;
        // Nothing on standard output: a bad limit is reported before any result, not after a run
        // whose gate could not be applied.
        EXPECT_EQ(outcome.out, "") << c.why;
    }
}

// The model is read once: a FIFO gives its bytes to the first reader only,
// and here a second open of it, once the first is closed, is given other
// bytes. The stored digest is of the bytes parsed, from a FIFO and from
// standard input alike.
TEST(DashboardStore, DigestIsOfTheModelBytesReadOnce)
{
    const Scratch scratch;
    const std::string model = readFile(exampleModel);
    const std::string changed = changedExample();
    const std::string fifo = scratch.file("model.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string store = scratch.file("runs.db");
    // Shared between the two threads: the main thread sets it once the program has exited, and the
    // writer polls it.
    std::atomic<bool> done {false};
    const auto give = [&](const std::string& text) {
        // Opening a FIFO for writing blocks until a reader opens it, so the text waits for the
        // program. Closing it afterwards gives that reader its end of file.
        const int descriptor = ::open(fifo.c_str(), O_WRONLY);
        if (descriptor >= 0) {
            (void)!::write(descriptor, text.data(), text.size());
            ::close(descriptor);
        }
    };
    std::thread writer([&] {
        give(model);
        // Until the program's first reader is gone, a writer would join it.
        while (!done) {
            // A non-blocking open for writing fails with ENXIO when no reader has the FIFO open,
            // which is how the writer learns that the first reader has closed it. If the open
            // succeeds, the reader is still there, so the descriptor is closed and the loop tries
            // again.
            const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (descriptor < 0 && errno == ENXIO) {
                break;
            }
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!done) {
            // This blocks until someone opens the FIFO again. A program that read the model twice
            // would get these other bytes the second time, and its digest would no longer match.
            give(changed);
        }
    });
    const Outcome fromFifo = dashboard({"run", fifo, "--store", store, "--label", "fifo"});
    // Lets the writer's second open return when the program never made one.
    done = true;
    // A non-blocking open for reading returns at once and releases a writer still waiting in its
    // own open; without it `join` could hang. The descriptor is closed only after the join,
    // because writing to a FIFO that has no reader raises SIGPIPE.
    const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    ::close(unblock);
    ASSERT_EQ(fromFifo.status, 0) << fromFifo.err;

    // `-` names standard input as the model, and the second argument of `dashboard` supplies its
    // bytes.
    const Outcome fromInput = dashboard({"run", "-", "--store", store, "--label", "stdin"}, model);
    ASSERT_EQ(fromInput.status, 0) << fromInput.err;

    const Outcome listed = dashboard({"history", "--store", store, "--format", "json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const json runs = parsed(listed)["runs"];
    ASSERT_EQ(runs.size(), 2U) << runs.dump(2);
    for (const json& r : runs) {
        // Both runs were given the same bytes, so one digest fits both, whichever way the model
        // came in.
        EXPECT_EQ(r["digest"], qddash::sha256Of(model)) << r["label"];
    }
}

TEST(DashboardStore, StoreProblemsAreUsageErrorsThatNameTheStore)
{
    const Scratch scratch;
    // The file exists but holds no database, so this case is distinct from a store that is
    // missing.
    const std::string text = scratch.write("notes.txt", std::string(4096, 'x'));
    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::string message;
    };
    // The PostgreSQL cases name a socket directory that does not exist, so the connection fails
    // without any server. The URI must appear masked both when it is the store and when it is a
    // stray argument.
    const std::vector<Case> cases = {
        {"history of no store", {"history", "--store", scratch.file("none.db")}, "none.db: no store there"},
        {"diff of no store", {"diff", "--store", scratch.file("none.db")}, "none.db: no store there"},
        {"a file that is not a database", {"run", "--store", text}, "notes.txt: "},
        {"one run given to diff", {"diff", "--store", text, "1"}, "diff takes two runs"},
        {"a password in the URI",
         {"run", "--store", "postgresql://qd:s3cret@/runs?host=/nonexistent-qd-dir"},
         "postgresql://qd:***@/runs"},
        {"a password as a parameter",
         {"history", "--store", "postgresql:///runs?host=/nonexistent-qd-dir&password=s3cret"},
         "password=***"},
        {"a label without a store", {"run", "--label", "x"}, "--label needs --store as well"},
        {"a URI where none is expected",
         {"history", "postgresql://qd:s3cret@/runs", "--store", "x.db"},
         "postgresql://qd:***@/runs"},
        {"an empty store", {"run", "--store", ""}, "--store is given an empty value"},
        {"an empty store to read", {"history", "--store", ""}, "--store is given an empty value"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = dashboard(c.args);
        EXPECT_EQ(outcome.status, 2) << c.why;
        EXPECT_THAT(outcome.err, HasSubstr(c.message)) << c.why << ": " << outcome.err;
        // Checked for every case, so a message that shows the masked form but repeats the password
        // elsewhere still fails.
        EXPECT_THAT(outcome.err, testing::Not(HasSubstr("s3cret"))) << c.why;
    }
    // Diff needs two runs in the store.
    const std::string one = scratch.file("one.db");
    // A store with a single run lets both refusals below be tested: too few runs for the default
    // comparison, and a number that no run has.
    ASSERT_EQ(dashboard({"run", "--store", one}).status, 0);
    const Outcome lonely = dashboard({"diff", "--store", one});
    EXPECT_EQ(lonely.status, 2);
    EXPECT_THAT(lonely.err, HasSubstr("diff needs two runs and the store holds 1"));
    const Outcome missing = dashboard({"diff", "--store", one, "1", "7"});
    EXPECT_EQ(missing.status, 2);
    // Run 1 exists, so the message must single out 7 and give the range of valid numbers, here 1
    // to 1.
    EXPECT_THAT(missing.err, HasSubstr("no run \"7\" (no run has that number); name a run by its number (1 to 1)"));
}

} // namespace
