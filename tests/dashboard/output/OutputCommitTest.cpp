// OutputCommit: a run's files replaced together. A file that cannot be
// written replaces none, a rename that fails does not stop the others, and
// an ending signal that comes during the renames ends the program only after
// the last one, whichever thread takes it.

#include "dashboard/output/OutputCommit.hpp"

#include "dashboard/output/SignalCleanup.hpp"
#include "dashboard/status/DashboardError.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A scratch directory holding the old versions of two files.
class OldFilesDirectory {
public:
    // mkdtemp() fills in the X's inside `pattern` itself, so the string has to be writable. dir_
    // must be set before the loop, because path() builds on it.
    OldFilesDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qd-commit-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        for (const std::string& name : names) {
            std::ofstream(path(name)) << "old " << name;
        }
    }
    ~OldFilesDirectory() { std::filesystem::remove_all(dir_); }

    // A copy would hold the same dir_, and the first destructor to run would delete the files
    // under the other.
    OldFilesDirectory(const OldFilesDirectory&) = delete;
    OldFilesDirectory& operator=(const OldFilesDirectory&) = delete;

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // A file that is missing reads as an empty string, not as an error, so comparing with the
    // expected text also catches a lost file.
    std::string read(const std::string& name) const
    {
        std::ostringstream text;
        text << std::ifstream(path(name)).rdbuf();
        return text.str();
    }

    // Every file in the directory, temporaries included, sorted.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            found.push_back(entry.path().filename().string());
        }
        // directory_iterator gives no fixed order, so without the sort the comparison with `names`
        // could fail at random.
        std::sort(found.begin(), found.end());
        return found;
    }

    // Opens both files in `commit` and writes their new text.
    void writeNew(qddash::OutputCommit& commit) const
    {
        for (const std::string& name : names) {
            commit.open(path(name)).stream() << "new " << name;
        }
    }

    // Kept in alphabetical order, since listing() is compared with it directly. It is also the
    // order in which writeNew() opens the files, and the test of a failed rename expects
    // picture.dot to be the one hit.
    const std::vector<std::string> names = {"picture.dot", "run.html"};

private:
    std::string dir_;
};

// What the fake rename step does before its first rename.
void (*beforeFirstRename)() = nullptr;

int renameAfterHook(const char* from, const char* to)
{
    if (beforeFirstRename != nullptr) {
        const auto hook = beforeFirstRename;
        // Cleared before the call so that the second rename does not run the hook again; a second
        // set_value() on the same promise would throw.
        beforeFirstRename = nullptr;
        hook();
    }
    return ::rename(from, to);
}

int renameFailingFirst(const char* from, const char* to)
{
    // Lasts for the whole process, not for one commit: the first call fails and later ones rename
    // for real.
    static bool failed = false;
    if (!failed) {
        failed = true;
        // The reason in the expected error text, "Invalid cross-device link", is the system's
        // message for this value.
        errno = EXDEV;
        return -1;
    }
    return ::rename(from, to);
}

TEST(OutputCommit, EveryFileReplacedOnCommit)
{
    const OldFilesDirectory dir;
    qddash::OutputCommit commit;
    dir.writeNew(commit);
    commit.finish();
    EXPECT_EQ(dir.read("picture.dot"), "old picture.dot") << "finish() replaces nothing";
    commit.commit();
    EXPECT_EQ(dir.read("picture.dot"), "new picture.dot");
    EXPECT_EQ(dir.read("run.html"), "new run.html");
    EXPECT_EQ(dir.listing(), dir.names);
}

TEST(OutputCommit, FileThatCannotBeWrittenReplacesNone)
{
    const OldFilesDirectory dir;
    {
        // The block destroys `commit` before the directory is listed, so temporaries that its
        // destructor removes are already gone.
        qddash::OutputCommit commit;
        dir.writeNew(commit);
        // /dev/full can be opened, but writes to it fail with "no space left". Text this short can
        // stay in the stream's buffer, so the error may first show when finish() flushes it.
        commit.open("/dev/full").stream() << "lost";
        EXPECT_THROW(commit.finish(), qddash::DashboardError);
    }
    EXPECT_EQ(dir.read("picture.dot"), "old picture.dot");
    EXPECT_EQ(dir.read("run.html"), "old run.html");
    EXPECT_EQ(dir.listing(), dir.names) << "temporaries removed";
}

TEST(OutputCommit, FailedRenameNamesItsFileAndTheOthersAreStillReplaced)
{
    const OldFilesDirectory dir;
    {
        qddash::OutputCommit commit(renameFailingFirst);
        dir.writeNew(commit);
        commit.finish();
        try {
            commit.commit();
            FAIL() << "no error";
        } catch (const qddash::DashboardError& e) {
            EXPECT_EQ(std::string(e.what()),
                      dir.path("picture.dot") + ": cannot be written (Invalid cross-device link)");
        }
    }
    EXPECT_EQ(dir.read("picture.dot"), "old picture.dot");
    EXPECT_EQ(dir.read("run.html"), "new run.html");
    EXPECT_EQ(dir.listing(), dir.names);
}

// Commits with a signal raised during the first rename; never returns.
[[noreturn]] void commitWithSignal(const OldFilesDirectory& dir)
{
    qddash::SignalCleanup::install();
    qddash::OutputCommit commit(renameAfterHook);
    dir.writeNew(commit);
    commit.finish();
    commit.commit();
    // Reached only if the signal did not end the program. Exit code 0 then fails the
    // KilledBySignal check.
    std::exit(0);
}

// Global because the hooks are plain function pointers and can capture nothing. Each promise can
// be set once, which is enough as the death test's child works on its own copy.
std::promise<void> raiseNow;
std::promise<void> raised;

TEST(OutputCommitDeathTest, SignalDuringTheRenamesEndsTheProgramAfterTheLast)
{
    const struct {
        const char* why;
        void (*hook)();
        bool otherThread;
    } cases[] = {
        {"taken by the committing thread", [] { ::raise(SIGTERM); }, false},
        // A thread that does not hold the signals takes it meanwhile.
        {"taken by another thread",
         [] {
             // Lets the other thread raise the signal, then holds the first rename back until
             // raise() has returned there, so the signal always comes before any file is replaced.
             raiseNow.set_value();
             raised.get_future().wait();
         },
         true},
    };
    for (const auto& c : cases) {
        const OldFilesDirectory dir;
        // The statement runs in a child process. The checks after it read the same directory from
        // the parent, so the child must be forked from this point and not build a directory of its
        // own.
        EXPECT_EXIT(
            {
                beforeFirstRename = c.hook;
                std::thread other;
                if (c.otherThread) {
                    // Started before the commit begins, because a new thread inherits the signal
                    // mask of its creator and this one must be able to take SIGTERM.
                    other = std::thread([] {
                        raiseNow.get_future().wait();
                        ::raise(SIGTERM);
                        // Runs only if raise() returns. A handler that kept this thread until the
                        // renames were over would deadlock with the hook, which waits here for
                        // `raised`.
                        raised.set_value();
                    });
                    other.detach();
                }
                commitWithSignal(dir);
            },
            testing::KilledBySignal(SIGTERM), "")
            << c.why;
        EXPECT_EQ(dir.read("picture.dot"), "new picture.dot") << c.why;
        EXPECT_EQ(dir.read("run.html"), "new run.html") << c.why;
        EXPECT_EQ(dir.listing(), dir.names) << c.why;
    }
}

} // namespace
