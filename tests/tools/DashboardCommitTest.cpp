// qd-dashboard's outputs as one commit, on SQLite and on PostgreSQL: a store
// that refuses the run leaves the picture and the page as they were, an
// output that cannot be written leaves the store without the run, and
// whatever comes while the store commits (a signal, a standard error whose
// reader is gone) the run is stored exactly when its files are new; prune's
// removal and its report agree. Once it has given its status, nothing of
// the run is left: no process, no store still open.

#include "tests/dashboard/store/TestStores.hpp"
#include "tests/tools/DashboardProcess.hpp"
#include "tests/tools/OldFiles.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using qdtest::DashboardProcess;
using qdtest::Engine;
using qdtest::Launch;
using qdtest::OldFiles;
using qdtest::Outcome;
using qdtest::Scratch;
using testing::HasSubstr;

namespace {

class DashboardCommitTest : public qdtest::StoreEngineTest {
protected:
    void SetUp() override
    {
        StoreEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // One run stored before, so that the store has its tables.
        const Outcome first = qdtest::dashboard({"run", "--store", store()});
        ASSERT_EQ(first.status, 0) << first.err;
    }

    std::string storedRuns() const { return fresh().query("SELECT count(*) FROM qd_runs"); }

    // Makes the store refuse every further run when it is committed.
    void refuseRuns() const
    {
        if (sqlite()) {
            fresh().query("CREATE TRIGGER qd_test_refuse BEFORE INSERT ON qd_runs "
                          "BEGIN SELECT RAISE(ABORT, 'this store takes no more runs'); END");
            return;
        }
        fresh().query("CREATE FUNCTION qd_test_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                      "$$ BEGIN RAISE EXCEPTION 'this store takes no more runs'; END $$");
        // Deferred, so that it is the commit that fails.
        fresh().query("CREATE CONSTRAINT TRIGGER qd_test_refuse AFTER INSERT ON qd_runs DEFERRABLE INITIALLY "
                      "DEFERRED FOR EACH ROW EXECUTE FUNCTION qd_test_refuse()");
    }

    Scratch scratch_;
};

TEST_P(DashboardCommitTest, StoreThatRefusesTheRunLeavesTheFilesAsTheyWere)
{
    const OldFiles old(scratch_);
    refuseRuns();
    const Outcome o = qdtest::dashboard(
        {"run", "--dot", old.picture(), "--html", old.page(), "--store", store(), "--format", "csv"});
    EXPECT_EQ(o.status, 4) << o.err;
    EXPECT_THAT(o.err, HasSubstr("qd-dashboard: the run was not stored: "));
    EXPECT_THAT(o.err, HasSubstr("this store takes no more runs"));
    // The report streams: it is out before the store is written.
    EXPECT_THAT(o.out, HasSubstr("qdcomp.LayerDepth,"));
    old.expectUnchanged("refused by the store");
    EXPECT_EQ(storedRuns(), "1");
}

TEST_P(DashboardCommitTest, LostOutputLeavesTheStoreWithoutTheRun)
{
    const OldFiles old(scratch_);
    Launch full;
    full.outputPath = "/dev/full";
    const struct {
        const char* why;
        std::vector<std::string> files;
        Launch launch;
        std::string message;
    } cases[] = {
        {"report on a full device", {"--dot", old.picture(), "--html", old.page()}, full, "standard output"},
        {"picture on a full device", {"--dot", "/dev/full", "--html", old.page()}, {}, "/dev/full"},
        {"page on a full device", {"--dot", old.picture(), "--html", "/dev/full"}, {}, "/dev/full"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"run", "--store", store()};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const Outcome o = DashboardProcess(args, c.launch).wait();
        EXPECT_EQ(o.status, 4) << c.why << ": " << o.err;
        EXPECT_EQ(o.err, "qd-dashboard: " + c.message + ": cannot be written (No space left on device)\n") << c.why;
        old.expectUnchanged(c.why);
        EXPECT_EQ(storedRuns(), "1") << c.why;
    }
}

TEST_P(DashboardCommitTest, SignalWhileTheStoreCommitsEndsTheRunOnceItsFilesAreReplaced)
{
    const OldFiles old(scratch_);
    qdtest::WriteBlocker blocker(fresh());
    DashboardProcess run({"run", "--dot", old.picture(), "--html", old.page(), "--store", store()}, {});
    ASSERT_TRUE(qdtest::waitUntil([&] { return blocker.holdsUpAWriter(); })) << "the run never began its write";
    run.signal(SIGTERM);
    blocker.end();
    const Outcome o = run.wait();
    EXPECT_EQ(o.status, 128 + SIGTERM) << o.err;
    EXPECT_EQ(storedRuns(), "2");
    old.expectReplaced("a signal while the store commits");
    EXPECT_THAT(o.err, HasSubstr("qd-dashboard: stored as run 2 in "));
}

TEST_P(DashboardCommitTest, StandardErrorWithoutReaderNeitherEndsTheRunNorKeepsItsFiles)
{
    const OldFiles old(scratch_);
    Launch launch;
    launch.errorReaderGone = true;
    const Outcome o
        = DashboardProcess({"run", "--dot", old.picture(), "--html", old.page(), "--store", store()}, launch).wait();
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(storedRuns(), "2");
    old.expectReplaced("standard error's reader gone");
}

TEST_P(DashboardCommitTest, PruneWhoseReportCannotBeWrittenRemovesNothing)
{
    ASSERT_EQ(qdtest::dashboard({"run", "--store", store()}).status, 0);
    Launch launch;
    launch.outputReaderGone = true;
    const Outcome o = DashboardProcess({"prune", "--store", store(), "--keep-last", "1"}, launch).wait();
    EXPECT_EQ(o.status, 4);
    EXPECT_EQ(o.err, "qd-dashboard: standard output: cannot be written (Broken pipe)\n");
    EXPECT_EQ(storedRuns(), "2");
}

INSTANTIATE_TEST_SUITE_P(Engines, DashboardCommitTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         testing::PrintToStringParamName());

TEST(DashboardEnd, NoProcessOfTheRunOutlivesItsStatus)
{
    // Orphans of the run become this process's children, as under a PID 1,
    // and stay to be reaped even when they have ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    EXPECT_EQ(DashboardProcess({"run", "--format", "csv"}, {}).wait().status, 0);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a process of the run outlived it";
    EXPECT_EQ(errno, ECHILD);
}

TEST(DashboardEnd, StoreInWalModeHoldsTheRunInItsFileAlone)
{
    const qdtest::FreshStore store(Engine::Sqlite);
    std::ofstream(store.target()).flush();
    store.query("PRAGMA journal_mode = WAL");
    ASSERT_EQ(qdtest::dashboard({"run", "--store", store.target()}).status, 0);
    // Closed, the store was checkpointed: a copy of the file alone has the run.
    EXPECT_FALSE(std::filesystem::exists(store.target() + "-wal"));
    const qdtest::FreshStore copy(Engine::Sqlite);
    std::filesystem::copy_file(store.target(), copy.target(), std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(copy.query("SELECT count(*) FROM qd_runs"), "1");
}

} // namespace
