// qd-dashboard in a team's review loop, on SQLite and on PostgreSQL: stores
// of the older schema read and migrated, rows of two runs paired by
// subject, runs named by number, label or position, the gate on what a
// change made worse, the verdicts in the history and pruning.

#include "tests/dashboard/store/TestStores.hpp"
#include "tests/tools/DashboardProcess.hpp"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using qdtest::dashboard;
using qdtest::Engine;
using qdtest::Outcome;
using qdtest::readFile;
using qdtest::Scratch;
using testing::HasSubstr;

namespace {

const std::string fixtures = QD_SOURCE_DIR "/tests/tools/fixtures/";
const std::string exampleModel = QD_SOURCE_DIR "/examples/plant.json";

// Text that is not JSON gives a discarded value instead of an exception, so a comparison with it
// fails and the test can still print what the program wrote.
json parsed(const Outcome& outcome)
{
    return json::parse(outcome.out, nullptr, false);
}

// Each test runs once per engine on the store that store() names. run() and read() go through the
// program, while fresh().query() looks at the tables directly, so what the program reports can be
// held against what it stored.
class DashboardReviewTest : public qdtest::StoreEngineTest {
protected:
    // The store of three runs (mon with a violation and errors, tue, tue
    // with errors) that the program of schema 1 wrote.
    void loadSchemaOne() const
    {
        // The SQLite store is a single file, so the fixture is copied into place. copy_file
        // refuses an existing target, so this has to come before anything else creates the store.
        if (sqlite()) {
            std::filesystem::copy_file(fixtures + "schema1.sqlite", store());
            return;
        }
        // The dump without psql's own commands, which the server does not take.
        std::istringstream dump(readFile(fixtures + "schema1-postgres.sql"));
        std::string sql;
        for (std::string line; std::getline(dump, line);) {
            // Each line that is kept gets its newline back, so that an SQL comment beginning with
            // two dashes would still end where it did.
            if (line.empty() || line[0] != '\\') {
                sql += line + "\n";
            }
        }
        fresh().query(sql);
    }

    // SQLite keeps the number in the database file itself, PostgreSQL in a table of one column
    // read here. Both come back as text, hence comparisons with "1" and "3".
    std::string schemaVersion() const
    {
        return fresh().query(sqlite() ? "PRAGMA user_version" : "SELECT version FROM qd_schema");
    }

    // Puts the subcommand first and the store last, so a test passes just the model and the
    // options it is about. The run is recorded unless those options say otherwise.
    Outcome run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "run");
        args.insert(args.end(), {"--store", store()});
        return dashboard(args);
    }

    // `command` on the store with `args`, in JSON.
    Outcome read(const std::string& command, std::vector<std::string> args = {}) const
    {
        // The fixed options go in front, so that the caller's run names keep their order:
        // read("diff", {"mon", "tue"}) becomes diff --store S --format json mon tue.
        args.insert(args.begin(), {command, "--store", store(), "--format", "json"});
        return dashboard(args);
    }

    // Holds the models, limit files and SARIF logs that a test writes for itself.
    Scratch scratch_;
};

// The history is taken twice, before and after the first run that writes, and the old part of the
// second must equal the first. The direct queries at the end then check how the migrated values
// are stored, which the program's own output would not show.
TEST_P(DashboardReviewTest, SchemaOneStoreIsReadThenMigratedByTheFirstWriter)
{
    loadSchemaOne();
    // The largest count, beyond what an SQLite integer holds, as schema 1's
    // text kept it.
    fresh().query("UPDATE qd_results SET value = '18446744073709551615' WHERE run = 1 AND seq = 1");
    // The value was changed before this first read, so it passes through both the reading of the
    // old schema and the migration.
    const Outcome before = read("history");
    ASSERT_EQ(before.status, 0) << before.err;
    const json old = parsed(before);
    // Asserted, not just expected: `old` is const, and indexing a const JSON array past its end is
    // undefined.
    ASSERT_EQ(old["runs"].size(), 3U) << before.out;
    // The verdicts of runs stored without one follow from their rows.
    EXPECT_EQ(old["runs"][0]["status"], 3);
    // Run 1 has errors as well as a violation, yet its status is 3: the violation outranks them.
    // Run 3, with errors alone, gives 1.
    EXPECT_EQ(old["runs"][0]["failing"], 1);
    EXPECT_EQ(old["runs"][1]["status"], 0);
    EXPECT_EQ(old["runs"][2]["status"], 1);
    // Reading leaves the store as it was.
    EXPECT_EQ(schemaVersion(), "1");

    const Outcome stored = run({exampleModel, "--metric", "qdcomp.TELVAReLOC", "--label", "wed"});
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_THAT(stored.err, HasSubstr("stored as run 4 in"));
    // One writing run takes the store from version 1 straight to 3.
    EXPECT_EQ(schemaVersion(), "3");

    const Outcome after = read("history");
    ASSERT_EQ(after.status, 0) << after.err;
    json migrated = parsed(after);
    ASSERT_EQ(migrated["runs"].size(), 4U) << after.out;
    // The old runs read back as they were, verdicts and values.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(migrated["runs"][i], old["runs"][i]);
    }
    // The new run's values are left out and the order of the rest is kept, so the comparison also
    // catches old values that come back in another order.
    json oldValues = json::array();
    for (const json& v : migrated["values"]) {
        if (v["run"] != 4) {
            oldValues.push_back(v);
        }
    }
    EXPECT_EQ(oldValues, old["values"]);

    // Counts are numbers to the database: the largest effective lines is 10,
    // not the 7 that text would give, and the migrated counts are numbers too.
    EXPECT_EQ(fresh().query("SELECT max(value) FROM qd_results WHERE metric = 'qdcomp.TELVAReLOC'"), "10");
    EXPECT_EQ(fresh().query("SELECT sum(value) FROM qd_results WHERE run = 1 AND metric = 'qdcomp.LayerBreadth'"), "4");
    EXPECT_EQ(fresh().query("SELECT value_type FROM qd_violations WHERE run = 1"), "Uint64");
    EXPECT_EQ(old["values"][1]["value"], 18446744073709551615ULL);
    // Row 0 of this run holds 2, and as text "2" sorts above "18446744073709551615". Row 1 comes
    // first only if the database orders the values as numbers.
    EXPECT_EQ(fresh().query("SELECT seq FROM qd_results WHERE run = 1 ORDER BY value DESC LIMIT 1"), "1");
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_results WHERE value_type <> 'Uint64'"), "0");
}

// The migration has to be all or nothing. The obstacle differs by engine, but the checks after it
// are the same: the version, the runs, a value and the violations are as the fixture had them.
TEST_P(DashboardReviewTest, FailedMigrationLeavesTheSchemaOneStoreWhole)
{
    loadSchemaOne();
    // Something in the way of one of the migration's steps: a table where
    // it makes one, a value that is no count.
    fresh().query(sqlite() ? "CREATE TABLE qd_violations_2 (x INTEGER)"
                           : "UPDATE qd_results SET value = 'many' WHERE run = 3 AND seq = 0");
    // Nothing is wrong with the model or the metric, so the refusal comes from the migration that
    // this first write sets off.
    const Outcome refused = run({fixtures + "week-mon.json", "--metric", "qdcomp.TELVAReLOC"});
    EXPECT_NE(refused.status, 0);
    EXPECT_THAT(refused.err, HasSubstr("cannot set up the store's tables"));
    // Nothing of the migration stayed, and no run was added.
    EXPECT_EQ(schemaVersion(), "1");
    // The version alone would not reveal a step that was done and left behind, so the rows are
    // looked at too.
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_runs"), "3");
    EXPECT_EQ(fresh().query("SELECT value FROM qd_results WHERE run = 1 AND seq = 0"), "2");
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_violations"), "1");
}

// mon, then tue: check gains a decision and safety a child, brake.
TEST_P(DashboardReviewTest, DiffPairsRowsBySubjectWithDeltaAndSummary)
{
    // The day serves as both the fixture's name and the run's label, so run 1 is mon and run 2 is
    // tue.
    for (const char* day : {"mon", "tue"}) {
        const Outcome stored = run({fixtures + "week-" + day + ".json", "--metric", "qdcomp.TELVARDecisions",
                                    "--metric", "qdcomp.LayerBreadth", "--label", day});
        ASSERT_EQ(stored.status, 0) << stored.err;
    }
    const Outcome diff = read("diff", {"mon", "tue"});
    ASSERT_EQ(diff.status, 0) << diff.err;
    // safety's row is paired although its artifacts grew from two to three, because the pairing
    // goes by subject; the old list is then given as artifactsBefore, which check's row does not
    // need. brake has no earlier row, so `before` and `delta` are null, and it counts as added,
    // not changed.
    EXPECT_EQ(parsed(diff), json::parse(R"({"from": 1, "to": 2, "changes": [
        {"metric": "qdcomp.TELVARDecisions", "artifacts": ["check"], "for": ["check"], "before": 2, "after": 3,
         "delta": 1},
        {"metric": "qdcomp.LayerBreadth", "artifacts": ["safety", "estop", "brake"], "for": ["plant"], "before": 1,
         "after": 2, "delta": 1, "artifactsBefore": ["safety", "estop"]},
        {"metric": "qdcomp.LayerBreadth", "artifacts": ["brake"], "for": ["plant"], "before": null, "after": 0,
         "delta": null}],
        "summary": {"changed": 2, "added": 1, "removed": 0, "unchanged": 6}})"));
    // Backwards the same pairs, with the signs turned and brake removed.
    const json back = parsed(read("diff", {"tue", "mon"}));
    // changes[1] is safety's row again, now from 2 to 1.
    EXPECT_EQ(back["changes"][1]["delta"], -1);
    EXPECT_EQ(back["summary"], json::parse(R"({"changed": 2, "added": 0, "removed": 1, "unchanged": 6})"));

    // The table writes an absent value as "-" and shows both artifact lists with an arrow; the CSV
    // below leaves the field empty and has a column for the earlier list.
    const Outcome table = dashboard({"diff", "--store", store(), "mon", "tue"});
    EXPECT_EQ(table.out,
              "3 row(s) differ from run 1 (mon) to run 2 (tue)\n"
              "metric                  before  after  delta  for    artifacts\n"
              "qdcomp.TELVARDecisions       2      3     +1  check  check\n"
              "qdcomp.LayerBreadth          1      2     +1  plant  safety estop -> safety estop brake\n"
              "qdcomp.LayerBreadth          -      0      -  plant  brake\n"
              "2 changed, 1 added, 0 removed, 6 unchanged\n");
    const Outcome csv = dashboard({"diff", "--store", store(), "mon", "tue", "--format", "csv"});
    EXPECT_EQ(csv.out,
              "metric,artifacts,for,before,after,delta,artifacts_before\n"
              "qdcomp.TELVARDecisions,check,check,2,3,+1,\n"
              "qdcomp.LayerBreadth,safety estop brake,plant,1,2,+1,safety estop\n"
              "qdcomp.LayerBreadth,brake,plant,,0,,\n");
    // In CSV the summary goes to standard error, so that standard output holds nothing but the
    // header and the rows; the table has it as its last line.
    EXPECT_EQ(csv.err, "qd-dashboard: 2 changed, 1 added, 0 removed, 6 unchanged\n");
}

// The three runs get the numbers 1, 2 and 3, with the label mon on both the first and the last.
// That makes number, label and position give different answers where they could be confused.
TEST_P(DashboardReviewTest, RunsAreNamedByNumberLabelAndPosition)
{
    for (const char* label : {"mon", "tue", "mon"}) {
        ASSERT_EQ(run({fixtures + "week-mon.json", "--metric", "qdcomp.TELVAReLOC", "--label", label}).status, 0);
    }
    // last~N counts back from the newest run: of three runs, last~2 is 3 - 2 = 1.
    const struct {
        const char* name;
        int run;
    } names[] = {
        {"1", 1},   {"2", 2},    {"mon", 3}, // a label names its newest run
        {"tue", 2}, {"last", 3}, {"last~0", 3}, {"last~2", 1},
    };
    // The name under test is on the `from` side. For mon, last and last~0 this compares run 3 with
    // itself, which is not an error.
    for (const auto& n : names) {
        const Outcome diff = read("diff", {n.name, "last"});
        ASSERT_EQ(diff.status, 0) << n.name << ": " << diff.err;
        EXPECT_EQ(parsed(diff)["from"], n.run) << n.name;
    }
    // Each form of name has its own reason for refusal. Bare digits are looked up as a run number,
    // last~3 goes one step past the oldest of three runs, and -1 is taken as a run's name, not as
    // an option.
    const struct {
        const char* name;
        const char* message;
    } unknown[] = {
        {"wed",
         "no run \"wed\" (no run has that label); name a run by its number (1 to 3), last, last~N or a label "
         "(mon, tue)"},
        {"mo", "did you mean \"mon\"?"},
        {"9", "no run \"9\" (no run has that number)"},
        {"last~3", "no run \"last~3\" (the store holds 3 run(s))"},
        {"last~x", "no run \"last~x\" (last~ takes a number of runs back)"},
        {"-1", "no run \"-1\""},
    };
    // The unknown name is now the second one, so a good first name must not let any output through
    // before the refusal.
    for (const auto& u : unknown) {
        const Outcome diff = read("diff", {"last", u.name});
        EXPECT_EQ(diff.status, 2) << u.name;
        EXPECT_THAT(diff.err, HasSubstr(u.message)) << u.name;
        EXPECT_EQ(diff.out, "") << u.name;
    }
}

// Three runs give the three verdicts: 0 for a plain run, 1 for one whose metric raised errors, and
// 3 for one above a limit. The history is then cut down with --last, --metric and --artifact.
TEST_P(DashboardReviewTest, HistoryShowsTheLastRunsAndTheirVerdicts)
{
    const std::string model = fixtures + "week-mon.json";
    ASSERT_EQ(run({model, "--metric", "qdcomp.TELVAReLOC", "--label", "ok"}).status, 0);
    // A wrapper without recorded answers raises for every artifact.
    ASSERT_EQ(run({model, "--metric", "qdcomp.QuadrelGotos", "--label", "raised"}).status, 1);
    // check has 2 decisions against a maximum of 1, which makes the one failing row that the
    // history shows below.
    ASSERT_EQ(
        run({model, "--metric", "qdcomp.TELVARDecisions", "--max", "qdcomp.TELVARDecisions=1", "--label", "gated"})
            .status,
        3);

    const Outcome last = read("history", {"--last", "2"});
    ASSERT_EQ(last.status, 0) << last.err;
    const json history = parsed(last);
    // The last two runs come oldest first: index 0 is run 2, raised, and index 1 is run 3, gated.
    ASSERT_EQ(history["runs"].size(), 2U) << last.out;
    EXPECT_EQ(history["runs"][0]["label"], "raised");
    EXPECT_EQ(history["runs"][0]["status"], 1);
    EXPECT_EQ(history["runs"][1]["status"], 3);
    EXPECT_EQ(history["runs"][1]["failing"], 1);
    EXPECT_EQ(history["runs"][1]["kept"], 0);
    // The raised run has errors but no values, so each value listed must be from the gated run.
    for (const json& v : history["values"]) {
        EXPECT_EQ(v["metric"], "qdcomp.TELVARDecisions") << "a value of a run before the last two: " << v;
    }
    const Outcome table = dashboard({"history", "--store", store(), "--last", "1"});
    EXPECT_THAT(table.out, testing::StartsWith("run  time                  label  status  failing  kept  digest"));
    // The time changes from run to run, so it is matched by a pattern. The columns after the label
    // are status 3, failing 1 and kept 0.
    EXPECT_THAT(table.out, testing::ContainsRegex("\n  3  [-0-9T:Z]+  gated       3        1     0  "));
    const Outcome csv = dashboard({"history", "--store", store(), "--last", "1", "--format", "csv"});
    EXPECT_THAT(csv.out, testing::StartsWith("run,time,label,metric,value,artifacts,for,status,failing,kept\n"));
    // CSV has a line for each value, with the verdict of its run at the end: here the value 2 of
    // check, then 3, 1 and 0.
    EXPECT_THAT(csv.out, HasSubstr(",gated,qdcomp.TELVARDecisions,2,check,check,3,1,0\n"));

    // A name that no stored run has is refused as `run` refuses one; one of
    // an older run than those shown is not.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--metric", "qdcomp.TELVAReLoc"},
         "no stored run has the metric \"qdcomp.TELVAReLoc\"; did you mean "
         "\"qdcomp.TELVAReLOC\"?"},
        {{"--artifact", "chek"}, "no stored run has the artifact \"chek\"; did you mean \"check\"?"},
        {{"--metric", "qdcomp.TELVAReLOC", "--artifact", "nowhere"}, "no stored run has the artifact \"nowhere\""},
    };
    // The last case pairs a known metric with an unknown artifact: one good filter does not hide
    // the other's mistake.
    for (const auto& c : cases) {
        const Outcome refused = read("history", c.args);
        EXPECT_EQ(refused.status, 2) << c.message;
        EXPECT_THAT(refused.err, HasSubstr(c.message));
        EXPECT_EQ(refused.out, "");
    }
    // TELVAReLOC ran in run 1, outside the single run shown. The name is known to the store, so
    // the answer is an empty list and status 0, not a refusal.
    const Outcome older = read("history", {"--last", "1", "--metric", "qdcomp.TELVAReLOC"});
    EXPECT_EQ(older.status, 0) << older.err;
    EXPECT_EQ(parsed(older)["values"], json::array());
}

// Works on the three runs of the old fixture: first a refusal that must change nothing, then
// removal by count, then removal by name. Row counts are taken from the tables before and after,
// so the program's own message is not the only evidence.
TEST_P(DashboardReviewTest, PruneRemovesRunsInOneTransactionAndSaysWhatWent)
{
    loadSchemaOne();
    // Rows in the tables that hang on a run. The qd_runs entry itself is not among them, and the
    // program's message counts runs separately.
    const std::string rows = "SELECT (SELECT count(*) FROM qd_results) + (SELECT count(*) FROM qd_errors) + "
                             "(SELECT count(*) FROM qd_violations)";
    const std::string firstRunRows = "SELECT (SELECT count(*) FROM qd_results WHERE run = 1) + (SELECT count(*) FROM "
                                     "qd_errors WHERE run = 1) + (SELECT count(*) FROM qd_violations WHERE run = 1)";
    // Counted now, because the rows are gone once the run is pruned, and the message has to name
    // their exact number.
    const std::string firstRows = fresh().query(firstRunRows);
    const int before = std::stoi(fresh().query(rows));

    // An unknown name among them removes nothing.
    const Outcome refused = dashboard({"prune", "--store", store(), "mon", "wed"});
    // mon would have been a valid name and stands first, yet it is still there: all names are
    // resolved before anything is removed.
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("no run \"wed\""));
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_runs"), "3");

    const Outcome keep = dashboard({"prune", "--store", store(), "--keep-last", "2"});
    ASSERT_EQ(keep.status, 0) << keep.err;
    EXPECT_EQ(keep.out, "removed 1 run(s) and " + firstRows + " row(s) from " + store() + "; 2 run(s) left\n");
    // Pruning writes, so it migrates the old store just as a run does.
    EXPECT_EQ(schemaVersion(), "3");
    const int after = std::stoi(fresh().query(rows));
    // The total fell by exactly run 1's rows, so neither the pruning nor the migration lost rows
    // of the runs that stay.
    EXPECT_EQ(before - after, std::stoi(firstRows));

    // Runs 2 and 3 are left, and tue is the label of both, so it means the newer one. Both names
    // therefore lead to run 3, which is removed and counted once.
    const Outcome named = dashboard({"prune", "--store", store(), "last", "tue"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_THAT(named.out, testing::StartsWith("removed 1 run(s) and "));
    EXPECT_EQ(fresh().query("SELECT id FROM qd_runs"), "2");
    // A removed run's number is not given again.
    const Outcome next = run({fixtures + "week-mon.json", "--metric", "qdcomp.TELVAReLOC"});
    // Run 2 is the highest one left, so a number taken from the remaining rows would be 3; the
    // store goes on from the highest it ever gave.
    EXPECT_THAT(next.err, HasSubstr("stored as run 4 in"));

    // Neither form given, then both at once: each is a usage error.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
             {"prune", "--store", store()}, {"prune", "--store", store(), "--keep-last", "1", "last"}}) {
        const Outcome usage = dashboard(args);
        EXPECT_EQ(usage.status, 2);
        EXPECT_THAT(usage.err, HasSubstr("prune takes either --keep-last N or the runs to remove (RUN...)"));
    }
}

// The limits of the week's gate: check's decisions, already above on mon,
// and the breadth of every artifact.
const std::vector<std::string> weekLimits
    = {"--metric", "qdcomp.TELVARDecisions",   "--metric", "qdcomp.LayerBreadth",
       "--max",    "qdcomp.TELVARDecisions=1", "--max",    "qdcomp.LayerBreadth=1"};

// Appends `more` to a copy of `args`, so the shared limit lists stay unchanged and each test can
// put its model and its own options in front.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Monday's run is the baseline with two violations: check at 2 decisions and plant at a breadth of
// 2, each above 1. Tuesday is then gated against Monday, and finally against itself, to show that
// the same values fail or pass depending on the baseline.
TEST_P(DashboardReviewTest, GateFailsOnlyWhatTheChangeMadeWorse)
{
    const std::string mon = fixtures + "week-mon.json";
    const std::string tue = fixtures + "week-tue.json";
    const Outcome monday = run(with({mon, "--label", "mon", "--format", "json"}, weekLimits));
    ASSERT_EQ(monday.status, 3) << monday.err;
    // Without a baseline the gate is as it was: no classes.
    const json mondayReport = parsed(monday);
    for (const json& v : mondayReport["violations"]) {
        EXPECT_FALSE(v.contains("class")) << v;
    }

    // Worse and new violations give status 3; kept ones alone would not.
    const Outcome tuesday = run(with({tue, "--label", "tue", "--baseline", "mon", "--format", "json"}, weekLimits));
    ASSERT_EQ(tuesday.status, 3) << tuesday.err;
    const json violations = parsed(tuesday)["violations"];
    ASSERT_EQ(violations.size(), 3U) << tuesday.out;
    // check rose above its limit again, plant stayed as it was, safety crossed it.
    EXPECT_EQ(violations[0]["class"], "worse");
    EXPECT_EQ(violations[0]["baseline"], 2);
    EXPECT_EQ(violations[1]["class"], "kept");
    EXPECT_EQ(violations[2]["class"], "new");
    // `new` means that the subject was not above its limit in the baseline, not that it was
    // missing there. safety had 1, which is not above 1, so its earlier value is still reported.
    EXPECT_EQ(violations[2]["baseline"], 1);
    // The failing ones where editors look, each a line beginning with its
    // place: the model file for an artifact without a file, else the file.
    EXPECT_THAT(tuesday.err,
                HasSubstr(tue + ": error: qdcomp.TELVARDecisions 3 above 1: lib/check.tv (check) [worse]\n"));
    // The newline at the start of the expected text proves that the place opens its line, which
    // editors need to find it.
    EXPECT_THAT(tuesday.err,
                HasSubstr("\nmodels/pump.qdm: error: qdcomp.LayerBreadth 2 above 1: Pump/Safety (safety) [new]\n"));
    // The kept one is debt: counted, not a line of its own.
    EXPECT_THAT(tuesday.err, testing::Not(HasSubstr("(plant)")));
    EXPECT_THAT(tuesday.err, HasSubstr("\nqd-dashboard: note: 1 violation(s) kept from the baseline do not fail"));
    // This run has no label but is stored all the same, as run 3. That is why the history below
    // holds four runs and "tue again" is at index 3.
    const Outcome table = run(with({tue, "--baseline", "mon"}, weekLimits));
    EXPECT_THAT(table.out,
                HasSubstr("3 result(s) above their limit (2 failing, 1 kept from the baseline):\n"
                          "metric                  value  limit  class  for    artifacts\n"
                          "qdcomp.TELVARDecisions      3      1  worse  check  check\n"));

    // Against itself everything is kept: debt, not a failure.
    const Outcome again = run(with({tue, "--label", "tue again", "--baseline", "tue"}, weekLimits));
    // The same three values are still above their limits, but each was so in the baseline, and the
    // status is 0.
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_THAT(again.err, testing::Not(HasSubstr(": error: ")));
    const json history = parsed(read("history"));
    ASSERT_EQ(history["runs"].size(), 4U);
    // Index 1 is Tuesday's run: worse and new make 2 failing, plant's makes 1 kept.
    EXPECT_EQ(history["runs"][1]["failing"], 2);
    EXPECT_EQ(history["runs"][1]["kept"], 1);
    EXPECT_EQ(history["runs"][3]["status"], 0);
    EXPECT_EQ(history["runs"][3]["failing"], 0);
    EXPECT_EQ(history["runs"][3]["kept"], 3);
}

// An increase limit is the baseline's value plus the allowed rise. check goes from 2 to 3, so a
// rise of 0 sets the limit at 2 and fails, while a rise of 1 sets it at 3, and 3 is not above 3.
TEST_P(DashboardReviewTest, IncreaseLimitFailsWhatRoseTooFarUnderItsMaximum)
{
    const std::string decisions = "qdcomp.TELVARDecisions";
    ASSERT_EQ(run({fixtures + "week-mon.json", "--metric", decisions, "--label", "mon"}).status, 0);
    const std::string limits = scratch_.write("limits.json", R"({"qdcomp.TELVARDecisions": {"increase": 0}})");
    // The limit may come from the option or from the file, and the option wins where both name the
    // metric.
    const struct {
        const char* why;
        std::vector<std::string> limit;
        int status;
    } cases[] = {
        {"check rose by one, more than none", {"--max-increase", decisions + "=0"}, 3},
        {"by one is allowed", {"--max-increase", decisions + "=1"}, 0},
        {"the file's increase", {"--limits", limits}, 3},
        {"the option over the file's", {"--limits", limits, "--max-increase", decisions + "=1"}, 0},
        {"under a maximum it rose too far all the same",
         {"--max-increase", decisions + "=0", "--max", decisions + "=9"},
         3},
    };
    for (const auto& c : cases) {
        // These runs are recorded too, but without a label, so mon goes on naming the first run
        // and the cases do not affect each other.
        const Outcome gated = run(with(
            {fixtures + "week-tue.json", "--metric", decisions, "--baseline", "mon", "--format", "json"}, c.limit));
        ASSERT_EQ(gated.status, c.status) << c.why << ": " << gated.err;
        if (c.status == 3) {
            const json violations = parsed(gated)["violations"];
            // One violation even where a maximum of 9 is also set: 3 stays under it, and just the
            // increase rule reports.
            ASSERT_EQ(violations.size(), 1U) << c.why;
            EXPECT_EQ(violations[0]["rule"], "increase") << c.why;
            EXPECT_EQ(violations[0]["limit"], 2) << c.why;
            EXPECT_THAT(gated.err,
                        HasSubstr("error: qdcomp.TELVARDecisions 3 above 2 (2 in the baseline + 0): "
                                  "lib/check.tv (check) [worse]"))
                << c.why;
        }
    }
}

TEST_P(DashboardReviewTest, GateProblemsStopTheRunBeforeAnythingIsStored)
{
    ASSERT_EQ(run({fixtures + "week-mon.json", "--metric", "qdcomp.TELVAReLOC", "--label", "mon"}).status, 0);
    // The baseline is looked up before the report is written or the run stored, so a wrong name
    // costs nothing but the refusal.
    const Outcome unknown = run({fixtures + "week-tue.json", "--baseline", "mo"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_THAT(unknown.err, HasSubstr("no run \"mo\" (no run has that label)"));
    EXPECT_THAT(unknown.err, HasSubstr("did you mean \"mon\"?"));
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_runs"), "1");
    // Calls dashboard() directly, because run() would add the --store whose absence is tested.
    const Outcome noStore = dashboard({"run", "--baseline", "mon"});
    EXPECT_EQ(noStore.status, 2);
    EXPECT_THAT(noStore.err, HasSubstr("--baseline needs --store"));
}

// The week's model and the changes a team makes to it, each gated against
// Monday's run without being recorded.
struct WeekModel {
    // The cases below fill these fields by position, so their order matters: {"plant", false,
    // true} leaves `other` off and sets `brake`. A new field belongs at the end.
    std::string plantId = "plant";
    // Another top-level model beside plant, with a child.
    bool other = false;
    // estop, the leaf above the depth limit, gains a child.
    bool brake = false;
    // When false, both the artifact and its link from plant are left out.
    bool check = true;
    // 2 writes an if with an elseif; any other value writes the if alone, one decision.
    std::size_t checkDecisions = 2;
};

// Builds the JSON by joining text. The optional parts begin with their own comma, so the lists
// stay valid whichever of them are present, and plantId is put in wherever the root is named.
std::string modelText(const WeekModel& m)
{
    // In these raw strings \n remains a backslash and an n, which the JSON parser later turns into
    // a line break; a real line break inside a JSON string would be invalid.
    const std::string code = m.checkDecisions == 2
        ? R"(function ok = check(p)\n  if p > 9\n    ok = 0\n  elseif p < 0\n    ok = 0\n  else\n    ok = 1\n  end\nend)"
        : R"(function ok = check(p)\n  if p > 9\n    ok = 0\n  else\n    ok = 1\n  end\nend)";
    // The uuid is the same whatever plantId is, so a renamed root can still be recognised as the
    // Monday one.
    std::string artifacts = R"({"id": "file", "type": "qd_file", "address": "models/pump.qdm"},
        {"id": ")"
        + m.plantId
        + R"(", "type": "qd_model", "address": "Pump", "parent": "file", "uuid": "0123456789abcdef0123456789abcdef"},
        {"id": "safety", "type": "qd_subsystem", "address": "Pump/Safety", "parent": "file"},
        {"id": "estop", "type": "qd_subsystem", "address": "Pump/Safety/EStop", "parent": "file"})";
    // plant, safety and estop form the chain of depth 3 that the depth limit of 2 catches.
    std::string relationships = R"({"source": ")" + m.plantId + R"(", "destination": "safety"},
        {"source": "safety", "destination": "estop"})";
    if (m.check) {
        artifacts += R"(, {"id": "check", "type": "m_func", "address": "lib/check.tv", "parent": "file", "code": ")"
            + code + "\"}";
        // With safety, check is plant's second child. Leaving it out brings plant's breadth from 2
        // to 1, so one deletion fixes two violations.
        relationships += R"(, {"source": ")" + m.plantId + R"(", "destination": "check", "kind": 2})";
    }
    // Lengthens the chain through estop from 3 to 4.
    if (m.brake) {
        artifacts += R"(, {"id": "brake", "type": "qd_subsystem", "address": "Pump/Safety/EStop/Brake"})";
        relationships += R"(, {"source": "estop", "destination": "brake"})";
    }
    // Nothing links this pair to plant, so plant's own numbers must not move.
    if (m.other) {
        artifacts += R"(, {"id": "other", "type": "qd_model", "address": "Other"},
            {"id": "gauge", "type": "qd_subsystem", "address": "Other/Gauge"})";
        relationships += R"(, {"source": "other", "destination": "gauge"})";
    }
    return R"({"format": "qd-model", "version": 1, "artifacts": [)" + artifacts + R"(], "relationships": [)"
        + relationships + "]}";
}

// On Monday check's decisions (2), plant's breadth (2) and estop's chain
// (depth 3) are above their limits: the debt.
const std::vector<std::string> weekGate
    = {"--metric", "qdcomp.TELVARDecisions",   "--metric", "qdcomp.LayerBreadth",   "--metric", "qdcomp.LayerDepth",
       "--max",    "qdcomp.TELVARDecisions=1", "--max",    "qdcomp.LayerBreadth=1", "--max",    "qdcomp.LayerDepth=2"};

// Monday's model is recorded once, then each case gates a changed model or a changed limit against
// it and checks the classes, the fixed subjects, the exit status, the messages and the SARIF log.
TEST_P(DashboardReviewTest, EveryChangeGetsTheClassAReviewerExpects)
{
    const std::string mon = scratch_.write("mon.json", modelText({}));
    ASSERT_EQ(run(with({mon, "--label", "mon"}, weekGate)).status, 3);
    // Violations come in the order of the metrics: check, then the breadths, then the chain. A
    // limit alone can change a class: with a maximum breadth of 0, safety's unchanged 1 becomes
    // new, while plant's 2, already above Monday's limit, stays kept. With a maximum depth of 3,
    // estop's unchanged chain counts as fixed.
    const struct {
        const char* change;
        WeekModel model;
        std::vector<std::string> limits;
        // The classes of the violations in the order they came, then the
        // subjects of the fixed ones.
        std::vector<std::string> classes;
        // Fixed rows are named by subject, since they are no longer violations and have no class
        // among those above.
        std::vector<std::string> fixed;
        int status;
    } cases[] = {
        {"nothing changed", {}, {}, {"kept", "kept", "kept"}, {}, 0},
        {"an unrelated top-level model added", {"plant", true}, {}, {"kept", "kept", "kept"}, {}, 0},
        {"the root renamed, its uuid kept", {"plant2"}, {}, {"kept", "kept", "kept"}, {}, 0},
        {"the leaf above the depth limit gains a child", {"plant", false, true}, {}, {"kept", "kept", "worse"}, {}, 3},
        {"a violating artifact deleted", {"plant", false, false, false}, {}, {"kept"}, {"check", "plant"}, 0},
        {"brought under its limit", {"plant", false, false, true, 1}, {}, {"kept", "kept"}, {"check"}, 0},
        {"a limit tightened", {}, {"--max", "qdcomp.LayerBreadth=0"}, {"kept", "kept", "new", "kept"}, {}, 3},
        {"a limit loosened", {}, {"--max", "qdcomp.LayerDepth=3"}, {"kept", "kept"}, {"estop"}, 0},
    };
    for (const auto& c : cases) {
        const std::string tue = scratch_.write("tue.json", modelText(c.model));
        std::vector<std::string> limits = weekGate;
        // The list is read in pairs of option and value. Writing i + 1 on the left keeps the
        // comparison right for an empty list, where size() - 1 would wrap round.
        for (std::size_t i = 0; i + 1 < c.limits.size(); i += 2) {
            // The case's limit in place of the week's on the same metric.
            const std::string metric = c.limits[i + 1].substr(0, c.limits[i + 1].find('='));
            for (std::string& arg : limits) {
                // With the '=' in the prefix just the limit matches: "qdcomp.LayerBreadth=1" is
                // replaced, while the bare "qdcomp.LayerBreadth" after --metric stays, and so
                // would a metric with a longer name.
                if (arg.rfind(metric + "=", 0) == 0) {
                    arg = c.limits[i + 1];
                }
            }
        }
        // --no-record keeps Monday's run the only one in the store, so each case meets the same
        // baseline.
        const Outcome gated = run(
            with({tue, "--baseline", "mon", "--no-record", "--format", "json", "--sarif", scratch_.file("tue.sarif")},
                 limits));
        EXPECT_EQ(gated.status, c.status) << c.change << "\n" << gated.err;
        const json report = parsed(gated);
        std::vector<std::string> classes;
        for (const json& v : report["violations"]) {
            classes.push_back(v["class"]);
        }
        EXPECT_EQ(classes, c.classes) << c.change << "\n" << gated.out;
        std::vector<std::string> fixed;
        for (const json& f : report["fixed"]) {
            // A fixed row without artifacts is identified by the first artifact it was computed
            // for.
            fixed.push_back(f["artifacts"].empty() ? f["for"][0] : f["artifacts"][0]);
        }
        EXPECT_EQ(fixed, c.fixed) << c.change << "\n" << gated.out;
        EXPECT_EQ(report["baseline"]["run"], 1) << c.change;
        EXPECT_THAT(gated.err, HasSubstr("qd-dashboard: gated against run 1 (mon, ")) << c.change;
        // The count is printed even when it is 0.
        EXPECT_THAT(gated.err, HasSubstr(std::to_string(c.fixed.size()) + " fixed\n")) << c.change;
        // In the SARIF log each fixed one is a result absent from this run.
        const json log = json::parse(readFile(scratch_.file("tue.sarif")));
        std::size_t absent = 0;
        for (const json& r : log["runs"][0]["results"]) {
            absent += r["baselineState"] == "absent" ? 1 : 0;
        }
        EXPECT_EQ(absent, c.fixed.size()) << c.change;
        EXPECT_EQ(log["runs"][0]["properties"]["baseline"]["label"], "mon") << c.change;
    }
    // None of them was recorded.
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_runs"), "1");
}

// diff pairs the rows of the stored runs as the gate pairs them.
TEST_P(DashboardReviewTest, DiffPairsTheSubjectsTheGatePairs)
{
    // No limits here, so storing the runs gives status 0 whatever the values are.
    const std::vector<std::string> hierarchy = {"--metric", "qdcomp.LayerBreadth", "--metric", "qdcomp.LayerDepth"};
    // Nothing is removed in these cases, so changed and unchanged add up to Monday's 7 rows each
    // time: 0 + 7, 3 + 4 and 2 + 5. A row counts as changed when the artifacts it names differ,
    // even if its value is the same, as after the renaming.
    const struct {
        const char* change;
        WeekModel model;
        json summary;
    } cases[] = {
        // other's and gauge's breadth, gauge's chain; plant's rows keep
        // their subjects though their `for` has other too
        {"an unrelated top-level model added",
         {"plant", true},
         {{"changed", 0}, {"added", 3}, {"removed", 0}, {"unchanged", 7}}},
        // plant's breadth row and the two chains from it name plant2
        {"the root renamed, its uuid kept",
         {"plant2"},
         {{"changed", 3}, {"added", 0}, {"removed", 0}, {"unchanged", 4}}},
        // estop's chain grew by brake: one change; estop's breadth 0 -> 1
        // and brake's own breadth row
        {"the leaf gains a child",
         {"plant", false, true},
         {{"changed", 2}, {"added", 1}, {"removed", 0}, {"unchanged", 5}}},
    };
    for (const auto& c : cases) {
        renewStore();
        // The labels are used again in each case.
        ASSERT_EQ(run(with({scratch_.write("mon.json", modelText({})), "--label", "mon"}, hierarchy)).status, 0);
        ASSERT_EQ(run(with({scratch_.write("tue.json", modelText(c.model)), "--label", "tue"}, hierarchy)).status, 0);
        const Outcome diff = read("diff", {"mon", "tue"});
        ASSERT_EQ(diff.status, 0) << c.change << ": " << diff.err;
        EXPECT_EQ(parsed(diff)["summary"], c.summary) << c.change << "\n" << diff.out;
    }
}

// Gates the unchanged model against its own run under three names for that run, and compares the
// store before and after each.
TEST_P(DashboardReviewTest, NoRecordLeavesTheStoreAsItWas)
{
    const std::string mon = scratch_.write("mon.json", modelText({}));
    ASSERT_EQ(run(with({mon, "--label", "42"}, weekGate)).status, 3);
    // For SQLite the whole file is compared, byte for byte; for PostgreSQL the numbers of runs and
    // of results stand in for it.
    const auto snapshot = [this] {
        return sqlite()
            ? readFile(store())
            : fresh().query("SELECT count(*) FROM qd_runs") + fresh().query("SELECT count(*) FROM qd_results");
    };
    const std::string before = snapshot();
    // A label of digits is named with label:, the number as it is.
    for (const char* name : {"label:42", "1", "last"}) {
        const Outcome gated = run(with({mon, "--baseline", name, "--no-record"}, weekGate));
        // The same model and limits gave 3 without a baseline; here each violation is kept.
        EXPECT_EQ(gated.status, 0) << name << "\n" << gated.err;
        EXPECT_THAT(gated.err, HasSubstr("gated against run 1 (42, ")) << name;
        EXPECT_THAT(gated.err, testing::Not(HasSubstr("stored as run"))) << name;
        EXPECT_EQ(snapshot(), before) << name;
    }
    // Bare digits mean a run number even where a label has the same digits, and the store holds
    // just run 1.
    EXPECT_THAT(run({mon, "--baseline", "42", "--no-record"}).err, HasSubstr("no run \"42\" (no run has that number)"));
}

TEST_P(DashboardReviewTest, GateMistakesAreNamed)
{
    const std::string mon = scratch_.write("mon.json", modelText({}));
    // The baseline ran one of the three metrics that weekGate limits, which leaves breadth and
    // depth without anything to compare with.
    ASSERT_EQ(run({mon, "--metric", "qdcomp.TELVARDecisions", "--label", "mon"}).status, 0);
    // A baseline that never ran a limited metric: every violation new, and said.
    const Outcome lacking = run(with({mon, "--baseline", "mon", "--no-record"}, weekGate));
    EXPECT_EQ(lacking.status, 3);
    EXPECT_THAT(lacking.err, HasSubstr("qd-dashboard: warning: the baseline, run 1 (mon, "));
    EXPECT_THAT(lacking.err, HasSubstr("), has no results of \"qdcomp.LayerBreadth\": its violations are all new\n"));
    // The metric that the baseline did run must not be warned about.
    EXPECT_THAT(lacking.err, testing::Not(HasSubstr("no results of \"qdcomp.TELVARDecisions\"")));

    const std::string limits = scratch_.write("limits.json", R"({"qdcomp.TELVARDecisions": {"increase": 0}})");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>> {{"--max-increase", "qdcomp.TELVARDecisions=0"}, {"--limits", limits}}) {
        // The demand for a baseline holds for an increase given by the option and for one read
        // from the file.
        const Outcome usage = run(with({mon}, args));
        EXPECT_EQ(usage.status, 2) << args[0];
        EXPECT_THAT(usage.err, HasSubstr("the increase limit on \"qdcomp.TELVARDecisions\" needs --baseline"))
            << args[0];
        EXPECT_EQ(usage.out, "") << args[0];
    }
    const Outcome noBaseline = run({mon, "--no-record"});
    EXPECT_EQ(noBaseline.status, 2);
    EXPECT_THAT(noBaseline.err, HasSubstr("--no-record needs --baseline as well"));
    // Neither the unrecorded run nor the refused ones added to the store.
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_runs"), "1");
}

// Runs each test above on both engines. The function gives the test names an engine's name in
// place of an index, so a filter can pick one engine.
INSTANTIATE_TEST_SUITE_P(Engines, DashboardReviewTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const testing::TestParamInfo<Engine>& param) {
                             return param.param == Engine::Sqlite ? "SQLite" : "PostgreSQL";
                         });

// Needs no store, so it stands outside the fixture and runs once. A limit on a metric that was not
// chosen brings a warning but leaves the status at 0, and the limit of 9 on the chosen metric is
// not exceeded.
TEST(DashboardGate, LimitOnAMetricThatDoesNotRunIsNamed)
{
    const Outcome outcome = dashboard({"run", "--metric", "qdcomp.TELVARDecisions", "--max",
                                       "qdcomp.CyclomaticComplexity=1", "--max", "qdcomp.TELVARDecisions=9"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(outcome.err,
                HasSubstr("qd-dashboard: warning: the limit on \"qdcomp.CyclomaticComplexity\" is not "
                          "checked: the metric does not run (see --metric)\n"));
    EXPECT_THAT(outcome.err, testing::Not(HasSubstr("\"qdcomp.TELVARDecisions\" is not checked")));
}

} // namespace
