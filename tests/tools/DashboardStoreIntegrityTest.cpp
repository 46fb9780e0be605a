// What qd-dashboard promises about a store, through the program on SQLite
// and PostgreSQL: secrets of a URI never shown, readers that change nothing,
// stores of another kind refused and left untouched, run numbers without
// gaps, failed writes rolled back without a journal, and stored texts
// written escaped in the tables.

#include "tests/dashboard/store/TestStores.hpp"
#include "tests/tools/DashboardProcess.hpp"

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using qdtest::dashboard;
using qdtest::Engine;
using qdtest::FreshStore;
using qdtest::Launch;
using qdtest::Outcome;
using qdtest::readFile;
using qdtest::Scratch;
using testing::HasSubstr;
using testing::Not;

namespace {

const std::string exampleModel = QD_EXAMPLE_MODEL;

class DashboardStoreIntegrityTest : public qdtest::StoreEngineTest {
protected:
    // Runs each statement of `sql` on the store.
    void setUpStore(const std::vector<std::string>& sql) const
    {
        // The statements go to the engine one at a time and in order, so a later one may rely on
        // an earlier one, as the INSERT INTO notes relies on its CREATE TABLE.
        for (const std::string& statement : sql) {
            fresh().query(statement);
        }
    }

    // What must not change: the SQLite file's bytes (and whether it is
    // there), or the PostgreSQL database's tables and columns.
    std::string snapshot() const
    {
        // The prefix keeps a missing file apart from an empty one: no file gives "none", a file of
        // zero bytes gives "file:". A command that merely created the file would therefore be
        // noticed.
        if (sqlite()) {
            return std::filesystem::exists(store()) ? "file:" + readFile(store()) : "none";
        }
        // Built from the catalog: a table notes with the columns id and text yields "notes.id
        // notes.text". The fixed order makes two snapshots comparable as strings, attnum > 0
        // leaves out system columns such as ctid, and coalesce turns the NULL that string_agg
        // gives for no rows into an empty string.
        return fresh().query("SELECT coalesce(string_agg(c.relname || '.' || a.attname, ' ' ORDER BY c.relname, "
                             "a.attnum), '') FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                             "WHERE c.relnamespace = 'public'::regnamespace AND a.attnum > 0");
    }

    Scratch scratch_;
};

TEST_P(DashboardStoreIntegrityTest, ReadersOfAStoreWithoutRunsChangeNothing)
{
    // SQLite takes a file of zero bytes for a database without tables, so the first pass has a
    // store that exists but holds nothing. copy_file throws if its target is already there, so
    // nothing may have created the store before this.
    if (sqlite()) {
        scratch_.write("empty", "");
        std::filesystem::copy_file(scratch_.file("empty"), store());
    }
    const std::string page = scratch_.file("page.html");
    const std::vector<std::vector<std::string>> readers = {
        {"history", "--store", store()}, {"diff", "--store", store()}, {"report", "--store", store(), "--html", page}};
    // The order matters: the pass without tables must come first, since the run in the second pass
    // creates them and only their rows are deleted again.
    for (const bool hasTables : {false, true}) {
        if (hasTables) {
            // A store whose runs were all removed.
            ASSERT_EQ(dashboard({"run", "--store", store()}).status, 0);
            setUpStore({"DELETE FROM qd_results", "DELETE FROM qd_artifacts", "DELETE FROM qd_runs"});
        }
        // Taken anew in each pass, after the setup, because the second pass changes the store
        // itself before the readers are tried.
        const std::string before = snapshot();
        for (const auto& args : readers) {
            const Outcome outcome = dashboard(args);
            EXPECT_EQ(outcome.status, 2) << args[0] << ": " << outcome.err;
            // The two messages tell the passes apart: "the store holds no runs" is not a part of
            // "the store is empty, it holds no runs", so neither pass can be satisfied by the
            // other's text.
            EXPECT_THAT(outcome.err,
                        HasSubstr(hasTables ? "the store holds no runs" : "the store is empty, it holds no runs"))
                << args[0];
            EXPECT_EQ(outcome.out, "") << args[0];
            EXPECT_EQ(snapshot(), before) << args[0] << " changed the store";
        }
        EXPECT_FALSE(std::filesystem::exists(page));
    }
}

TEST_P(DashboardStoreIntegrityTest, StoresOfAnotherKindAreRefusedUntouched)
{
    // One store that must be refused: the statements that build it on each engine, and a part of
    // the error that must name the cause.
    struct Case {
        const char* why;
        std::vector<std::string> sqlite;
        std::vector<std::string> postgres;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"another program's tables",
         {"CREATE TABLE notes (id INTEGER, text TEXT)", "INSERT INTO notes VALUES (1, 'keep me')"},
         {"CREATE TABLE notes (id INTEGER, text TEXT)", "INSERT INTO notes VALUES (1, 'keep me')"},
         "it holds tables of another kind (notes)"},
        {"a schema version and no tables",
         {"PRAGMA user_version = 1"},
         {"CREATE TABLE qd_schema (version INTEGER NOT NULL)", "INSERT INTO qd_schema VALUES (1)"},
         "but no"},
        {"the store's tables, a column missing",
         {"CREATE TABLE qd_runs (id INTEGER PRIMARY KEY, time TEXT, label TEXT, model TEXT)",
          "CREATE TABLE qd_results (run, seq, metric, artifacts, for_ids, value)",
          "CREATE TABLE qd_errors (run, seq, metric, for_ids, message)",
          "CREATE TABLE qd_violations (run, seq, metric, artifacts, for_ids, value, limit_value)",
          "PRAGMA user_version = 1"},
         {"CREATE TABLE qd_schema (version INTEGER NOT NULL)", "INSERT INTO qd_schema VALUES (1)",
          "CREATE TABLE qd_runs (id INTEGER PRIMARY KEY, time TEXT, label TEXT, model TEXT)",
          "CREATE TABLE qd_results (run INT, seq INT, metric TEXT, artifacts TEXT, for_ids TEXT, value TEXT)",
          "CREATE TABLE qd_errors (run INT, seq INT, metric TEXT, for_ids TEXT, message TEXT)",
          std::string("CREATE TABLE qd_violations (run INT, seq INT, metric TEXT, artifacts TEXT, for_ids TEXT, ")
              + "value TEXT, limit_value TEXT)"},
         "its table qd_runs has the columns (id, time, label, model), not those of schema 1"},
        {"the store's tables without a schema version",
         {"CREATE TABLE qd_runs (id INTEGER PRIMARY KEY, time TEXT, label TEXT, model TEXT, digest TEXT)"},
         {"CREATE TABLE qd_runs (id INTEGER PRIMARY KEY, time TEXT, label TEXT, model TEXT, digest TEXT)"},
         "it holds tables of another kind (qd_runs)"},
    };
    // A single brace is not valid JSON. A run that read its model first would complain about that
    // instead, and the check for "not a store of qd-dashboard" would fail.
    const std::string broken = scratch_.write("broken.json", "{");
    for (const Case& c : cases) {
        // Each case needs a store of its own: two cases create qd_schema and two create qd_runs,
        // so leftovers would make the later CREATE TABLE collide.
        renewStore();
        if (sqlite()) {
            std::ofstream(store()).close();
        }
        setUpStore(sqlite() ? c.sqlite : c.postgres);
        const std::string before = snapshot();
        // All commands meet the same store, which is not renewed between them, so each is compared
        // with the state before the first one.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
                 {"run", "--store", store()},
                 // Refused before the model is read.
                 {"run", broken, "--store", store()},
                 {"history", "--store", store()},
                 {"diff", "--store", store()},
                 {"report", "--store", store(), "--html", scratch_.file("page.html")}}) {
            const Outcome outcome = dashboard(args);
            EXPECT_EQ(outcome.status, 2) << c.why << ", " << args[0] << ": " << outcome.err;
            EXPECT_THAT(outcome.err, HasSubstr("not a store of qd-dashboard: ")) << c.why << ", " << args[0];
            EXPECT_THAT(outcome.err, HasSubstr(c.reason)) << c.why << ", " << args[0];
            EXPECT_THAT(outcome.err, HasSubstr("left unchanged")) << c.why << ", " << args[0];
            EXPECT_EQ(outcome.out, "") << c.why << ", " << args[0];
            EXPECT_EQ(snapshot(), before) << c.why << ", " << args[0] << " changed the store";
        }
    }
}

TEST_P(DashboardStoreIntegrityTest, RunNumbersHaveNoGaps)
{
    // This completed run takes number 1, so the run killed below is the one that would have been
    // number 2.
    ASSERT_EQ(dashboard({"run", "--store", store()}).status, 0);
    // Killed while it runs, with results out already.
    const std::string model = qdtest::generatedModel(scratch_, 100000);
    const std::string out = scratch_.file("out");
    qdtest::Launch launch;
    launch.outputPath = out;
    qdtest::DashboardProcess killed({"run", model, "--format", "json", "--store", store()}, launch);
    // Waiting for output makes sure that the kill hits a run already at work, not a process that
    // has yet to start. 4096 bytes can only be there once results have been written.
    ASSERT_TRUE(qdtest::waitForBytes(out, 4096)) << "the run printed nothing in two minutes";
    killed.signal(SIGKILL);
    // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137. A run that had
    // finished before the kill would show another status and fail here.
    EXPECT_EQ(killed.wait().status, 128 + SIGKILL);

    const Outcome next = dashboard({"run", "--store", store()});
    EXPECT_EQ(next.status, 0) << next.err;
    // Had the killed run used up its number, this one would be run 3. The query below checks the
    // same in the table itself, not only in the message.
    EXPECT_THAT(next.err, HasSubstr("stored as run 2 in "));
    EXPECT_EQ(fresh().query("SELECT max(id) FROM qd_runs"), "2");
}

TEST_P(DashboardStoreIntegrityTest, StoredTextsAreEscapedInTables)
{
    // A line break is legal in a POSIX file name. Printed raw, this name and the label below would
    // each start a new line, "1 x y z.json" and "9 2026 forged", that could pass for a row of the
    // table.
    const std::string model = scratch_.write("plant\r\n1 x y z.json", readFile(exampleModel));
    const std::string label = "rev\r\n9 2026 forged\x1B[31m 100%";
    ASSERT_EQ(dashboard({"run", model, "--store", store(), "--label", label}).status, 0);
    // A second run, so that diff has two to compare.
    ASSERT_EQ(dashboard({"run", model, "--store", store(), "--label", "plain"}).status, 0);
    // Texts another program wrote into the store: a metric, a time.
    const std::string esc = sqlite() ? "char(27)" : "chr(27)";
    // Written by SQL, past the program, so escaping done only when a run is stored would not help:
    // it has to happen when the tables are printed.
    setUpStore({"UPDATE qd_results SET metric = metric || " + esc + " || '[2J' WHERE run = 2",
                "UPDATE qd_runs SET time = time || " + esc + " WHERE id = 1"});

    const Outcome history = dashboard({"history", "--store", store()});
    const Outcome diff = dashboard({"diff", "--store", store()});
    for (const Outcome& table : {history, diff}) {
        EXPECT_EQ(table.status, 0) << table.err;
        EXPECT_THAT(table.out, Not(HasSubstr("\x1B"))) << table.out;
        EXPECT_THAT(table.out, Not(HasSubstr("\r"))) << table.out;
        // Traced through the label: CR becomes %0D, LF %0A, ESC %1B, and the percent sign itself
        // %25, so that a literal "%0D" in a text can't be confused with an escaped CR.
        EXPECT_THAT(table.out, HasSubstr("rev%0D%0A9 2026 forged%1B[31m 100%25")) << table.out;
    }
    // One line per run and per value, nothing forged between them.
    EXPECT_THAT(history.out, HasSubstr("plant%0D%0A1 x y z.json\n"));
    // The row of run 1 must start its own line and go straight from the time, with its added ESC
    // shown as %1B, to the label.
    EXPECT_THAT(history.out, testing::ContainsRegex("\n  1  [-0-9T:]+Z%1B  rev%0D%0A9"));
    EXPECT_THAT(history.out, HasSubstr("qdcomp.LayerDepth%1B[2J"));
    EXPECT_THAT(diff.out, HasSubstr("qdcomp.LayerDepth%1B[2J"));
}

// Runs each TEST_P above once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, DashboardStoreIntegrityTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         qdtest::engineTestName);

TEST(DashboardStoreSecrets, NoSecretIsShownHoweverItIsSpelt)
{
    QD_REQUIRE_ENGINE(Engine::Postgres);
    struct Case {
        const char* why;
        std::string parameters; // added to the test server's URI
        // Whether the server is reached with these parameters; if not, the run must end with
        // status 2.
        bool connects;
    };
    // The first two keys both decode to "password" (%77 is w), so a filter comparing the raw key
    // would miss them. In the last case %zz is no valid escape, as z is not a hex digit.
    const std::vector<Case> cases = {
        {"a percent-encoded key", "&pass%77ord=Secret", true},
        {"a key wholly encoded", "&%70%61%73%73%77%6F%72%64=Secret", true},
        {"a repeated key", "&password=Secret&password=Secret2", true},
        {"the key's password", "&sslpassword=Secret", true},
        {"a key in another case, refused", "&PASSWORD=Secret", false},
        {"a malformed escape in the value", "&password=Sec%zzret", false},
    };
    for (const Case& c : cases) {
        // A new database per case, which is what lets the check below expect run 1 each time.
        const FreshStore fresh(Engine::Postgres);
        // The parameters begin with &, so the target must already carry a query part.
        const std::string uri = fresh.target() + c.parameters;
        const Scratch scratch;
        const std::string page = scratch.file("page.html");
        // A braced list is evaluated from left to right, so the run is stored before history and
        // report look for it. The diff asks for run 2, which was never stored, so its status is
        // not checked by itself below.
        const std::vector<Outcome> outcomes
            = {dashboard({"run", "--store", uri}), dashboard({"history", "--store", uri}),
               dashboard({"diff", "--store", uri, "1", "2"}), dashboard({"report", "--store", uri, "--html", page})};
        EXPECT_EQ(outcomes[0].status, c.connects ? 0 : 2) << c.why << ": " << outcomes[0].err;
        if (c.connects) {
            EXPECT_THAT(outcomes[0].err, HasSubstr("stored as run 1 in postgresql://")) << c.why;
            EXPECT_EQ(outcomes[1].status, 0) << c.why;
            EXPECT_EQ(outcomes[3].status, 0) << c.why;
            // The page names the store too, and must mask it just as the messages do.
            EXPECT_THAT(readFile(page), HasSubstr("***")) << c.why;
        }
        for (const Outcome& outcome : outcomes) {
            if (outcome.status != 0) {
                // Leaving the URI out would hide the secret as well; a failure must still show it,
                // with the mask in place.
                EXPECT_THAT(outcome.err, HasSubstr("***")) << c.why << ": " << outcome.err;
            }
            EXPECT_THAT(outcome.err + outcome.out, Not(HasSubstr("Secret"))) << c.why;
            // "Sec%zzret" does not contain "Secret", so the check above would not notice this
            // value being printed.
            EXPECT_THAT(outcome.err + outcome.out, Not(HasSubstr("Sec%zz"))) << c.why;
        }
        EXPECT_THAT(readFile(page), Not(HasSubstr("Secret"))) << c.why;
    }
}

// An SQLite store as `history` shows it and as large as it is, to be found
// so again, without a journal beside it. (The bytes of pages free before a
// write that was rolled back may differ: SQLite keeps no copy of them.)
class StoreFile {
public:
    // Must be constructed while the store is in its good state, with a run labelled "kept" in it.
    // file_size throws if the file is missing.
    explicit StoreFile(std::string path)
        : path_(std::move(path)), size_(std::filesystem::file_size(path_)), history_(history())
    {
    }

    void expectAsItWas() const
    {
        // This has to come first: reading the store is what rolls back a leftover journal, and the
        // checks of journal and size below depend on that having happened.
        const Outcome now = dashboard({"history", "--store", path_, "--format", "json"});
        EXPECT_EQ(now.status, 0) << now.err;
        EXPECT_EQ(now.out, history_);
        // Guards the comparison above, which two equal but useless outputs would also pass.
        EXPECT_THAT(now.out, HasSubstr("\"kept\""));
        EXPECT_FALSE(std::filesystem::exists(path_ + "-journal"));
        EXPECT_EQ(std::filesystem::file_size(path_), size_);
    }

private:
    std::string history() const { return dashboard({"history", "--store", path_, "--format", "json"}).out; }

    // Members are initialized in the order declared here, and history() reads path_, so path_ must
    // stay ahead of history_.
    std::string path_;
    std::uintmax_t size_;
    std::string history_;
};

TEST(DashboardStoreWrites, FailedWriteLeavesTheStoreAsItWasWithoutAJournal)
{
    const FreshStore fresh(Engine::Sqlite);
    const Scratch scratch;
    ASSERT_EQ(dashboard({"run", "--store", fresh.target(), "--label", "kept"}).status, 0);
    const StoreFile before(fresh.target());
    const std::string model = qdtest::generatedModel(scratch, 20000);
    // The file may grow to 256 KiB, far less than the run's rows need.
    qdtest::Launch limited;
    // The results go to a device, so no output file of the run can be what meets the size limit.
    limited.outputPath = "/dev/null";
    limited.fileSizeLimit = 256 * 1024;
    qdtest::DashboardProcess run({"run", model, "--store", fresh.target(), "--format", "csv"}, limited);
    const Outcome failed = run.wait();
    // Status 4 stands for a write that failed, as opposed to the 2 of a store that is refused.
    EXPECT_EQ(failed.status, 4) << failed.err;
    EXPECT_THAT(failed.err, HasSubstr("the run was not stored: " + fresh.target() + ": "));
    before.expectAsItWas();
}

// Runs `sql` on the SQLite file at `path` in a process that ends in the
// middle of its transaction, its pages spilled into the file: the journal it
// leaves is for the next one to roll back.
void cutWrite(const std::string& path, const std::string& sql)
{
    // A separate process is needed because its end drops its locks without a commit or rollback.
    // Only then does SQLite see the journal as abandoned and not as that of a live writer.
    const pid_t writer = ::fork();
    if (writer == 0) {
        sqlite3* db = nullptr;
        // Without SQLITE_OPEN_CREATE the file must exist. Errors in the child are not reported, so
        // callers check that a journal was left.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // The tiny cache forces changed pages into the file before any commit, and no COMMIT
        // follows. _exit then ends the child without closing the database or running the test
        // program's exit handlers.
        sqlite3_exec(db, ("PRAGMA cache_size = 1; BEGIN IMMEDIATE; " + sql).c_str(), nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    ::waitpid(writer, nullptr, 0);
}

TEST(DashboardStoreWrites, ReaderRollsBackAWriteThatWasCut)
{
    const FreshStore fresh(Engine::Sqlite);
    ASSERT_EQ(dashboard({"run", "--store", fresh.target(), "--label", "kept"}).status, 0);
    const StoreFile before(fresh.target());
    // 5000 rows of 1000 hex digits each make about 5 MB, far more than the cache holds. They are
    // added to run 1, the one history shows, with seq from 1001 to 6000.
    cutWrite(fresh.target(),
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
             "INSERT INTO qd_results (run, seq, metric, artifacts, for_ids, value_type, value_text) "
             "SELECT 1, 1000 + i, 'm', '[]', '[]', 'Uint64Vector', hex(randomblob(500)) FROM n");
    // Without a journal there would be nothing to roll back, and the check below would prove
    // nothing.
    ASSERT_TRUE(std::filesystem::exists(fresh.target() + "-journal"));
    before.expectAsItWas();
}

TEST(DashboardStoreWrites, ForeignFileWithAWriteToRollBackIsRefusedUntouched)
{
    const FreshStore fresh(Engine::Sqlite);
    const std::string& path = fresh.target();
    std::ofstream(path).close();
    fresh.query("CREATE TABLE notes AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                "SELECT i AS id, hex(randomblob(300)) AS text FROM n");
    // Each text grows from 600 to 800 digits, so the file is left with half-done changes that only
    // the journal can undo.
    cutWrite(path, "UPDATE notes SET text = hex(randomblob(400))");
    // File and journal are kept as the cut write left them. An ordinary read through SQLite would
    // roll the file back and remove the journal, so a refusal must find out whose tables these are
    // without doing that.
    const std::string file = readFile(path);
    const std::string journal = readFile(path + "-journal");
    ASSERT_FALSE(journal.empty());
    const Scratch scratch;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>> {{"run", "--store", path},
                                                {"history", "--store", path},
                                                {"diff", "--store", path},
                                                {"prune", "--store", path, "--keep-last", "1"},
                                                {"report", "--store", path, "--html", scratch.file("page.html")}}) {
        const Outcome o = dashboard(args);
        EXPECT_EQ(o.status, 2) << args[0] << ": " << o.err;
        EXPECT_THAT(o.err, HasSubstr("not a store of qd-dashboard: it holds tables of another kind (notes)"))
            << args[0];
        // Compared whole, not printed: a megabyte of pages.
        EXPECT_TRUE(readFile(path) == file) << args[0] << " rolled the file back";
        EXPECT_TRUE(readFile(path + "-journal") == journal) << args[0] << " changed the journal";
    }
}

TEST(DashboardStoreWrites, FailedFirstRunLeavesNoFile)
{
    const Scratch scratch;
    const std::string store = scratch.file("runs.db");
    Launch full;
    // Every write to /dev/full fails with "no space left on device".
    full.outputPath = "/dev/full";
    // The report is lost after the run has begun in the store.
    const Outcome lost = qdtest::DashboardProcess({"run", "--store", store}, full).wait();
    EXPECT_EQ(lost.status, 4) << lost.err;
    // The store did not exist before, so undoing the run means that no file stays behind, not even
    // an empty one.
    EXPECT_FALSE(std::filesystem::exists(store));
    // The first run that completes makes it, with every row.
    const Outcome made = dashboard({"run", "--store", store});
    ASSERT_EQ(made.status, 0) << made.err;
    const Outcome shown = dashboard({"history", "--store", store, "--format", "csv"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_THAT(shown.out, HasSubstr("qdcomp.LayerDepth"));
}

TEST(DashboardStore, FileThatIsNoRegularFileIsRefusedAtOnce)
{
    const Scratch scratch;
    const std::string fifo = scratch.file("runs.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* kind;
    } files[] = {
        // Opened, it would wait for a writer that never comes.
        {fifo, "a FIFO"},
        {"/dev/null", "a device"},
        {scratch.file(""), "a directory"},
    };
    for (const auto& f : files) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
                 {"run", "--store", f.path},
                 {"history", "--store", f.path},
                 {"diff", "--store", f.path},
                 {"prune", "--store", f.path, "--keep-last", "1"},
                 {"report", "--store", f.path, "--html", scratch.file("page.html")}}) {
            const Outcome o = dashboard(args);
            EXPECT_EQ(o.status, 2) << f.kind << ", " << args[0] << ": " << o.err;
            // Compared whole, so an extra line from any later step would fail too. For /dev/null
            // it reads "qd-dashboard: /dev/null: a device, not a file: ...".
            EXPECT_EQ(o.err,
                      "qd-dashboard: " + f.path + ": " + f.kind
                          + ", not a file: a store is an SQLite file (or a postgresql:// URI)\n")
                << args[0];
        }
    }
}

} // namespace
