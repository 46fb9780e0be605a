// RunStore on both engines for real: a run reads back as it was written, a
// run not committed leaves nothing, concurrent writers all arrive, a reader
// sees one snapshot while runs are removed, and a store of a newer schema is
// refused and left as it was.

#include "dashboard/store/RunStore.hpp"
#include "dashboard/status/DashboardError.hpp"
#include "tests/dashboard/store/TestStores.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

using qddash::IdList;
using qddash::openRunStore;
using qddash::RunInfo;
using qddash::RunStore;
using qddash::StoreAccess;
using qddash::StoredError;
using qddash::StoredResult;
using qddash::StoredViolation;
using qdtest::Engine;
using qdtest::FreshStore;

namespace qddash {

// The comparisons stand in qddash, not in the unnamed namespace, so that argument-dependent lookup
// finds them from inside std::vector's == and GoogleTest's macros.
bool operator==(const RunInfo& a, const RunInfo& b)
{
    return a.time == b.time && a.label == b.label && a.model == b.model && a.digest == b.digest;
}
bool operator==(const StoredResult& a, const StoredResult& b)
{
    return a.metric == b.metric && a.artifacts == b.artifacts && a.forIds == b.forIds && a.value == b.value;
}
// The message is compared byte for byte, so an error whose text was altered on its way into the
// store is not equal to the one written.
bool operator==(const StoredError& a, const StoredError& b)
{
    return a.metric == b.metric && a.forIds == b.forIds && a.message == b.message;
}
bool operator==(const StoredViolation& a, const StoredViolation& b)
{
    return a.metric == b.metric && a.artifacts == b.artifacts && a.forIds == b.forIds && a.value == b.value
        && a.limit == b.limit;
}
// GoogleTest finds this by its name and argument type. A failed comparison then shows the metric
// and the number of ids in each list, not the ids or the value.
void PrintTo(const StoredResult& r, std::ostream* out)
{
    *out << r.metric << " (" << r.artifacts.size() << " artifacts, " << r.forIds.size() << " for)";
}

} // namespace qddash

namespace {

// Runs made here differ in their label alone, time included, so the tests tell them apart by label
// or by id. The digest has 64 characters, the length of a SHA-256 in hex.
RunInfo info(const std::string& label)
{
    return RunInfo {"2026-12-23T19:00:00Z", label, "models/plant.json", std::string(64, 'a')};
}

// Rows whose texts hold what a text column or COPY could trip over.
const std::vector<StoredResult> awkwardResults = {
    {"qdcomp.LayerDepth", {"speed", "plant", "pump"}, {"plant"}, std::uint64_t {3}},
    {"qdcomp.LayerBreadth", {"ctrl", std::nullopt, "pid"}, {"plant"}, std::uint64_t {0}},
    {"qdcomp.CyclomaticComplexity", {}, {"scale"}, std::uint64_t {UINT64_MAX}},
    {"wrapper",
     {"tab\there", "new\nline", "back\\slash", "quote\"", "cr\r", "caf\xC3\xA9"},
     {},
     std::vector<std::uint64_t> {1, 2, 3}},
    {"wrapper", {"a b", "null"}, {std::nullopt}, std::vector<std::uint64_t> {}},
};

class RunStoreTest : public qdtest::StoreEngineTest {
protected:
    // Each call gives a store object of its own on the same target, so a test can write through
    // one and read through another, or open one per thread.
    std::unique_ptr<RunStore> open() const { return openRunStore(fresh().target(), StoreAccess::CreateIfMissing); }
};

TEST_P(RunStoreTest, RunReadsBackAsWritten)
{
    const std::vector<StoredError> errors
        = {{"QuadrelGotos", {"plant"}, "No recorded answer\tof \"x\""}, {"broken", {}, "bad byte \xFF here"}};
    const std::vector<StoredViolation> violations
        = {{"qdcomp.TELVARDecisions", {"speed"}, {"speed"}, std::uint64_t {4}, 3}};
    std::int64_t first = 0;
    {
        // The block destroys the writing store before anything is read, so the rows below come
        // from the database and not from an object that still remembers them.
        const auto store = open();
        store->beginRun(info("r1"));
        for (const StoredResult& r : awkwardResults) {
            store->addResult(r);
        }
        for (const StoredError& e : errors) {
            store->addError(e);
        }
        store->addViolation(violations[0]);
        first = store->commitRun(0);
        store->beginRun(info("r2 \xE2\x80\x94 second"));
        store->addResult(awkwardResults[0]);
        // Ids grow with each commit, which also lets a later line make an id that no run has by
        // adding 100 to the last one.
        EXPECT_GT(store->commitRun(0), first);
    }
    // Read through a connection of its own, as another process would.
    const auto store = openRunStore(fresh().target(), StoreAccess::ReadOnly);
    const auto runs = store->getRuns();
    ASSERT_EQ(runs.size(), 2U);
    EXPECT_EQ(runs[0].id, first);
    EXPECT_EQ(runs[0].info, info("r1"));
    EXPECT_EQ(runs[1].info.label, "r2 \xE2\x80\x94 second");
    // Whole vectors are compared, so the order of the rows has to survive as well as their texts.
    // The rows also hold an empty id beside the text "null", an empty list, and UINT64_MAX, which
    // does not fit a signed 64-bit integer column.
    EXPECT_EQ(store->getResults(first), awkwardResults);
    EXPECT_EQ(store->getResults(runs[1].id), std::vector<StoredResult> {awkwardResults[0]});
    // The two errors are checked separately, because the second does not read back as it was
    // written: its message holds a byte that UTF-8 cannot contain.
    const auto storedErrors = store->getErrors(first);
    ASSERT_EQ(storedErrors.size(), 2U);
    EXPECT_EQ(storedErrors[0], errors[0]);
    // A byte that is not UTF-8 is replaced rather than failing the run.
    EXPECT_EQ(storedErrors[1].message, "bad byte \xEF\xBF\xBD here");
    EXPECT_EQ(store->getViolations(first), violations);
    EXPECT_TRUE(store->getViolations(runs[1].id).empty());
    EXPECT_TRUE(store->getResults(runs[1].id + 100).empty());
}

TEST_P(RunStoreTest, RunNotCommittedLeavesNothing)
{
    {
        const auto store = open();
        store->beginRun(info("kept"));
        store->addResult(awkwardResults[0]);
        store->commitRun(0);
        store->beginRun(info("abandoned"));
        store->addResult(awkwardResults[1]);
        store->addError({"m", {}, "e"});
        store->abandonRun();
        // Destroyed with a run open, as when a run fails half-way.
        store->beginRun(info("dropped"));
        // A store that passes its rows on in batches would have some of these in the database by
        // the time the closing brace destroys it. They have to vanish with the run.
        for (int i = 0; i < 5000; ++i) {
            store->addResult(awkwardResults[3]);
        }
    }
    const auto store = open();
    const auto runs = store->getRuns();
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0].info.label, "kept");
    // Plain SQL counts the rows of the whole table, whichever run they belong to. Rows left behind
    // by an unfinished run would show here even though getRuns() does not list that run.
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_results"), "1");
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_errors"), "0");
    // The store takes the next run as usual.
    store->beginRun(info("next"));
    store->addResult(awkwardResults[2]);
    const std::int64_t next = store->commitRun(0);
    EXPECT_EQ(store->getResults(next), std::vector<StoredResult> {awkwardResults[2]});
}

TEST_P(RunStoreTest, RunEndedByAKilledProcessLeavesNothing)
{
    std::int64_t kept = 0;
    {
        const auto store = open();
        store->beginRun(info("kept"));
        store->addResult(awkwardResults[0]);
        kept = store->commitRun(0);
    }
    // The pipe tells the parent when to kill. Its read blocks until the child writes a byte, which
    // the child does only after adding 20000 rows to a run it never commits.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The store used above is closed by now. Neither an SQLite connection nor a libpq one may be
    // carried over a fork and used on both sides.
    const pid_t child = ::fork();
    if (child == 0) {
        const auto store = open();
        store->beginRun(info("killed"));
        for (int i = 0; i < 20000; ++i) {
            store->addResult(awkwardResults[i % awkwardResults.size()]);
        }
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    // Once the byte is here the child is killed with SIGKILL, which no process can catch. No
    // destructor runs in the child, so undoing the open run is left to the database engine, unlike
    // in the test before.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    const auto store = open();
    ASSERT_EQ(store->getRuns().size(), 1U);
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_results"), "1");
    // The killed run used up no number.
    store->beginRun(info("next"));
    // A number drawn from a PostgreSQL sequence stays used after a rollback and would leave a gap
    // here, so this holds only if the number is given in a way that is undone with the run.
    EXPECT_EQ(store->commitRun(0), kept + 1);
}

TEST_P(RunStoreTest, ConcurrentWritersAllArrive)
{
    // Eight writers on a store none of them has seen yet: the tables are
    // set up once and each run keeps its own rows.
    constexpr int writers = 8;
    constexpr int rowsEach = 300;
    std::vector<std::thread> threads;
    // One slot for each thread, made before the threads start, so that each writes its own string
    // and no lock is needed.
    std::vector<std::string> failures(writers);
    for (int w = 0; w < writers; ++w) {
        // w is captured by value because the loop goes on changing it while the threads run. The
        // rest is captured by reference, which holds because the threads are joined in this
        // function. An exception that left the thread's function would end the whole process, so
        // it is kept as text and checked after the join.
        threads.emplace_back([&, w] {
            try {
                const auto store = open();
                store->beginRun(info("writer " + std::to_string(w)));
                for (int i = 0; i < rowsEach; ++i) {
                    store->addResult({"m" + std::to_string(w), {std::to_string(i)}, {}, std::uint64_t(i)});
                }
                store->commitRun(0);
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(w)] = e.what();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_THAT(failures, testing::Each(""));
    const auto store = open();
    const auto runs = store->getRuns();
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(writers));
    std::set<std::string> labels;
    for (const auto& run : runs) {
        labels.insert(run.info.label);
        const auto results = store->getResults(run.id);
        ASSERT_EQ(results.size(), static_cast<std::size_t>(rowsEach));
        // The label "writer 3" gives the metric "m3", the one that writer put into its rows. A row
        // filed under another writer's run would carry a different metric.
        const std::string metric = "m" + run.info.label.substr(std::string("writer ").size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].metric, metric);
            // Row i was written with the value i, so a row lost, doubled or out of order shows up
            // here.
            EXPECT_EQ(results[i].value, qddash::ResultValue(std::uint64_t(i)));
        }
    }
    // The set drops repeated labels, so eight labels in eight runs mean that each writer arrived
    // exactly once.
    EXPECT_EQ(labels.size(), static_cast<std::size_t>(writers));
}

// Whether a writer of the SQLite file `path` holds the lock it takes to
// commit, which keeps new readers out.
bool committerWaits(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands back a handle even when opening fails, and that handle has to be closed
    // too; sqlite3_close does nothing with a null one.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(db, sqlite3_close);
    // No busy timeout is set on this connection, so a locked file is answered with SQLITE_BUSY at
    // once. Any other outcome gives false, and the caller simply asks again.
    return sqlite3_exec(db, "SELECT count(*) FROM qd_runs", nullptr, nullptr, nullptr) == SQLITE_BUSY;
}

TEST_P(RunStoreTest, ReaderSeesOneSnapshotWhileRunsArePruned)
{
    std::vector<std::int64_t> ids;
    {
        const auto store = open();
        for (const StoredResult& r : awkwardResults) {
            store->beginRun(info(r.metric));
            store->addResult(r);
            ids.push_back(store->commitRun(0));
        }
    }
    // Declared first so that a failed assertion closes the reader before
    // it waits for the prune.
    std::future<qddash::PruneCount> prune;
    auto reader = openRunStore(fresh().target(), StoreAccess::ReadOnly);
    // The prune is started only after this read, so the reader has already seen all the runs when
    // they begin to go.
    ASSERT_EQ(reader->getRuns().size(), ids.size());
    // The launch policy matters: by default std::async may put the call off until get(). The wait
    // below would then never see it ready, and the prune would not run beside the reader at all.
    prune = std::async(std::launch::async, [&] {
        return openRunStore(fresh().target(), StoreAccess::MustExistToWrite)->pruneRuns(ids, nullptr);
    });
    // PostgreSQL removes the runs beside the reader's snapshot; SQLite's
    // prune waits at its commit for the reader to close.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Looks every 5 ms until the prune has ended or, on SQLite, has got as far as its commit.
    // Reading earlier could pass merely because nothing had been removed yet.
    while (prune.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready
           && !(sqlite() && committerWaits(fresh().target()))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the prune neither ended nor reached its commit";
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(reader->getResults(ids[i]), std::vector<StoredResult> {awkwardResults[i]});
    }
    EXPECT_EQ(reader->getRuns().size(), ids.size());
    // The reader has to be closed before get(): SQLite's prune cannot commit while the reader is
    // open, so waiting for its result first would hold up both.
    reader.reset();
    EXPECT_EQ(prune.get().runs, ids.size());
    EXPECT_THAT(openRunStore(fresh().target(), StoreAccess::ReadOnly)->getRuns(), testing::IsEmpty());
}

TEST_P(RunStoreTest, NewerSchemaIsRefusedAndLeftAsItWas)
{
    {
        const auto store = open();
        store->beginRun(info("old"));
        store->commitRun(0);
    }
    // SQLite keeps the version in the file's header, PostgreSQL in a table of one row. The test
    // needs RunStore::schemaVersion to stay below 7, or the version set here is no longer a newer
    // one.
    fresh().query(sqlite() ? "PRAGMA user_version = 7" : "UPDATE qd_schema SET version = 7");
    try {
        open();
        FAIL() << "a store of schema 7 was opened";
    } catch (const qddash::DashboardError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("schema version 7, written by a newer qd-dashboard"));
        EXPECT_THAT(e.what(), testing::HasSubstr("reads up to version " + std::to_string(RunStore::schemaVersion)));
    }
    // Asked with plain SQL, because opening the store to look would be refused again. An open that
    // migrated or rebuilt the tables before refusing would show in the version or in the number of
    // runs.
    EXPECT_EQ(fresh().query(sqlite() ? "PRAGMA user_version" : "SELECT version FROM qd_schema"), "7");
    EXPECT_EQ(fresh().query("SELECT count(*) FROM qd_runs"), "1");
}

INSTANTIATE_TEST_SUITE_P(Engines, RunStoreTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         qdtest::engineTestName);

TEST(SqliteStore, ReadingCommandsNeedAStore)
{
    const FreshStore fresh(Engine::Sqlite);
    EXPECT_THROW(openRunStore(fresh.target(), StoreAccess::ReadOnly), qddash::DashboardError);
    // Not created by the attempt.
    EXPECT_THROW(openRunStore(fresh.target(), StoreAccess::ReadOnly), qddash::DashboardError);
}

TEST(SqliteStore, FileThatIsNotAStoreIsNamed)
{
    // mkdtemp writes the name it made over the six X, so this has to be an array that can be
    // written to, not a pointer to a literal.
    char pattern[] = "/tmp/qd-store-test-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const std::string path = dir + "/notes.txt";
    FILE* file = std::fopen(path.c_str(), "w");
    // The file needs some content: SQLite takes an empty file for a new database, while text
    // without its header is refused as not a database.
    std::fputs("these are not the runs you are looking for, not by a long way\n", file);
    std::fclose(file);
    try {
        openRunStore(path, StoreAccess::CreateIfMissing);
        ADD_FAILURE() << "a text file was opened as a store";
    } catch (const qddash::DashboardError& e) {
        EXPECT_THAT(e.what(), testing::StartsWith(path + ": "));
        EXPECT_THAT(e.what(), testing::HasSubstr("not a database"));
    }
    // rmdir removes only an empty directory, so the file goes first.
    std::remove(path.c_str());
    ::rmdir(dir.c_str());
}

TEST(PostgresStore, PasswordIsNeverShown)
{
    // No server listens there, so the connection fails with libpq's message,
    // which quotes the URI's parts as libpq reads them.
    for (const std::string uri : {
             "postgresql://qd:s3cr%65t@/runs?host=/nonexistent-qd-dir",
             "postgresql:///runs?host=/nonexistent-qd-dir&password=s3cret",
             "postgresql://qd:s3cret@/runs?host=/nonexistent-qd-dir&sslmode=bogus",
             "postgresql://qd:s3cr?et@/runs?host=/nonexistent-qd-dir", // a raw '?'
             "postgresql://qd:s3cr@et@/runs?host=/nonexistent-qd-dir", // a raw '@'
             "postgresql://qd:s3cr%zzet@/runs?host=/nonexistent-qd-dir", // libpq quotes "s3cr%zzet"
             "postgresql://qd:s3cr%00et@/runs?host=/nonexistent-qd-dir",
             "postgresql:///runs?host=/nonexistent-qd-dir&password=s3cr%00et",
             "postgresql://qd:s3cr/et@/runs?host=/nonexistent-qd-dir", // libpq's port "s3cr"
         }) {
        // To libpq a host that begins with a slash is a directory of Unix sockets, so these
        // attempts fail on this machine without reaching out to a network.
        try {
            openRunStore(uri, StoreAccess::CreateIfMissing);
            ADD_FAILURE() << "connected to " << uri;
        } catch (const qddash::DashboardError& e) {
            // The passwords differ in how they are written but begin with the same four
            // characters, so one search covers them all, including the percent-encoded ones and
            // those that libpq cuts short.
            EXPECT_THAT(e.what(), testing::Not(testing::HasSubstr("s3cr"))) << e.what();
            // Looks for the other end of the password: masking that stops at a raw '?', '@' or '/'
            // would hide the beginning and leave this tail in the message.
            EXPECT_THAT(e.what(), testing::Not(testing::HasSubstr("et@"))) << e.what();
            // The mask itself has to appear, so a message that drops the URI altogether does not
            // pass.
            EXPECT_THAT(e.what(), testing::HasSubstr("***")) << e.what();
        }
    }
}

} // namespace
