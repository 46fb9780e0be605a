// The command line in the program's own words: every usage error is one line
// that says what was wrong and what is expected, a mistyped name gets the
// nearest one suggested, help and version work after any command, and the
// help reads as sentences.

#include "tests/tools/DashboardProcess.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qdtest::dashboard;
using qdtest::Outcome;
using qdtest::Scratch;

namespace {

// One row of the table of mistakes. The args are the words passed after the program's name, and
// the message is compared in full, so any change of wording in the program needs the same change
// here. Both may hold the placeholder "@runs", which the test replaces with a real path before
// use.
struct Mistake {
    std::vector<std::string> args;
    // The whole of standard error, without the program's prefix and the
    // line's end.
    std::string message;
};

// Names the row in a failed expectation. It prints the args as the table has them, so "@runs"
// shows unreplaced and the row with no args prints nothing.
std::ostream& operator<<(std::ostream& out, const Mistake& m)
{
    for (const std::string& a : m.args) {
        out << a << " ";
    }
    return out;
}

TEST(DashboardUsage, EveryMistakeIsOneLineInTheProgramsWords)
{
    // Shared by the rows for a --store without its value and for a history without --store, which
    // must describe the option in the same words.
    const std::string store = "DB, the store, an SQLite file or a postgresql:// URI";
    const Mistake mistakes[] = {
        // no command, or a mistyped one
        {{}, "a command is expected: list, run, report, history, diff or prune (qd-dashboard --help describes them)"},
        {{"rn"},
         "unknown command \"rn\" (did you mean \"run\"?); the commands are list, run, report, history, diff and "
         "prune"},
        {{"--hepl"},
         "unknown option \"--hepl\" (did you mean \"--help\"?) before the command; expected a command (list, run, "
         "report, history, diff or prune), --help or --version"},
        // a mistyped or misplaced option
        {{"run", "--metrics", "X"},
         "run has no option \"--metrics\" (did you mean \"--metric\"?); qd-dashboard run --help lists its options"},
        {{"list", "--format", "csv"}, "list has no option \"--format\"; qd-dashboard list --help lists its options"},
        {{"run", "--help=1"}, "--help takes no value"},
        // values missing, empty, twice or not among the choices
        {{"diff", "--store"}, "--store needs a value: " + store},
        {{"run", "--dot"}, "--dot needs a value: FILE, the picture's file"},
        {{"run", "--metric", "--format", "csv"},
         "--metric needs a value: ID, a metric identifier (qd-dashboard list "
         "prints them)"},
        {{"run", "--html="}, "--html is given an empty value; expected FILE, the page's file"},
        {{"run", "--format", "csv", "--format", "json"}, "--format is given twice; it takes one value"},
        {{"run", "--format", "xml"}, "--format \"xml\": expected table, json or csv"},
        {{"history", "--store", "x.db", "--format", "jsn"},
         "--format \"jsn\": expected table, json or csv (did you mean \"json\"?)"},
        // options required or needed together
        {{"report", "--store", "x.db"}, "report needs --html FILE, the page to write"},
        {{"history"}, "history needs --store " + store},
        {{"run", "--label", "rc1"}, "--label needs --store as well"},
        // arguments
        {{"run", "a.json", "b.json"}, "unexpected argument \"b.json\"; run takes [MODEL] and options"},
        {{"list", "extra"}, "unexpected argument \"extra\"; list takes no arguments"},
        {{"diff", "--store", "x.db", "1", "2", "3"}, "unexpected argument \"3\"; diff takes [RUN_A RUN_B] and options"},
        {{"diff", "--store", "@runs", "0", "1"},
         "@runs: no run \"0\" (no run has that number); name a run by its number (1 to 2), last, last~N"},
        {{"diff", "--store", "@runs", "2"}, "diff takes two runs (RUN_A RUN_B) or none for the last two"},
        // counts
        {{"history", "--store", "@runs", "--last", "0"}, "--last \"0\": expected a whole number from 1 up"},
        {{"prune", "--store", "@runs", "--keep-last", "-1"}, "--keep-last \"-1\": expected a whole number from 0 up"},
        // metric identifiers, to run or to limit
        {{"run", "--metric", "qdcomp.LayerDepht"},
         "unknown metric \"qdcomp.LayerDepht\" (did you mean \"qdcomp.LayerDepth\"?); qd-dashboard list prints the "
         "bundle's metrics"},
        {{"run", "--max", "qdcomp.TELVARDecision=3"},
         "a limit is given for \"qdcomp.TELVARDecision\", which is not a metric of the bundle (did you mean "
         "\"qdcomp.TELVARDecisions\"?); qd-dashboard list prints the bundle's metrics"},
    };
    // "@runs" stands for a store of two runs.
    const Scratch scratch;
    const std::string runs = scratch.file("runs.db");
    // Two runs give the store the numbers 1 and 2, which the row for run "0" relies on when its
    // message offers "1 to 2". A failure here ends the test, since the rows that use the store
    // would then fail for an unrelated reason.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(dashboard({"run", "--metric", "qdcomp.LayerDepth", "--store", runs}).status, 0);
    }
    // Takes its text by value, so the table stays as written. Each search starts again from the
    // front, so the loop ends only because the path put in does not itself contain "@runs"; the 5
    // is the length of that placeholder.
    const auto withStore = [&](std::string text) {
        for (std::size_t at = text.find("@runs"); at != std::string::npos; at = text.find("@runs")) {
            text.replace(at, 5, runs);
        }
        return text;
    };
    for (const Mistake& m : mistakes) {
        std::vector<std::string> args;
        for (const std::string& a : m.args) {
            args.push_back(withStore(a));
        }
        // The rows that name "@runs" share one store, so a row added here must leave its two runs
        // in place for those after it.
        const Outcome o = dashboard(args);
        EXPECT_EQ(o.status, 2) << m;
        EXPECT_EQ(o.out, "") << m;
        // The message goes through the same replacement as the args because the program quotes the
        // store's path back. Comparing all of standard error also fails a row that prints a second
        // line.
        EXPECT_EQ(o.err, "qd-dashboard: " + withStore(m.message) + "\n") << m;
    }
}

TEST(DashboardUsage, HelpAndVersionWorkAfterAnyCommand)
{
    const std::string version = std::string("qd-dashboard ") + QD_VERSION + "\n";
    // Some of these beginnings are usage errors by themselves: report lacks --html and history
    // lacks --store. Expecting status 0 for them shows that the flag is answered before required
    // options are checked.
    for (const std::vector<std::string>& before : std::vector<std::vector<std::string>> {
             {}, {"list"}, {"run"}, {"run", "--format", "csv"}, {"report"}, {"history"}, {"diff", "--store", "x.db"}}) {
        for (const char* flag : {"-V", "--version"}) {
            // A fresh copy for each flag; appending to a shared list would leave -V in front of
            // --version.
            std::vector<std::string> args = before;
            args.emplace_back(flag);
            const Outcome o = dashboard(args);
            EXPECT_EQ(o.status, 0) << flag << " after " << args.size() - 1 << " words: " << o.err;
            EXPECT_EQ(o.out, version) << flag;
        }
        std::vector<std::string> args = before;
        args.emplace_back("-h");
        const Outcome o = dashboard(args);
        EXPECT_EQ(o.status, 0) << o.err;
        // rfind with position 0 can match only at the start, so this tests a prefix. After {"run",
        // "--format", "csv"} the help must be that of run, the first word; with no words before
        // the flag it must be the general one, with COMMAND in that place.
        EXPECT_EQ(o.out.rfind("Usage: qd-dashboard " + (before.empty() ? "COMMAND" : before.front()), 0), 0U) << o.out;
    }
}

TEST(DashboardUsage, HelpReadsAsSentences)
{
    const Outcome run = dashboard({"run", "--help"});
    ASSERT_EQ(run.status, 0);
    // The newline is part of the expected text, so nothing may follow [MODEL] on the usage line.
    EXPECT_EQ(run.out.rfind("Usage: qd-dashboard run [OPTIONS] [MODEL]\n", 0), 0U) << run.out;
    // Each option with its value's name, its description after, and what it
    // needs said within the sentence.
    EXPECT_NE(
        run.out.find("\n  --label TEXT             The stored run's label, e.g. a revision id (needs --store).\n"),
        std::string::npos)
        << run.out;
    // The column of the descriptions is set by the spaces in these strings, so a change in the
    // help's layout must be repeated in each of them.
    EXPECT_NE(run.out.find("\n  --format table|json|csv  The output format (default: table).\n"), std::string::npos)
        << run.out;
    const Outcome diff = dashboard({"diff", "--help"});
    EXPECT_EQ(diff.out.rfind("Usage: qd-dashboard diff [OPTIONS] [RUN_A RUN_B]\n", 0), 0U) << diff.out;
    EXPECT_NE(diff.out.find("--store DB               The store: an SQLite file or a postgresql:// URI (required).\n"),
              std::string::npos)
        << diff.out;
    // Long descriptions wrap under their column; no line runs past 100.
    const Outcome all = dashboard({"--help"});
    for (const std::string& text : {run.out, diff.out, all.out}) {
        std::size_t start = 0;
        // The step moves start past the newline just found and searches on from there, so end -
        // start is a line's length without its newline. For "ab\ncd\n" the pairs are 0 and 2, then
        // 3 and 5, each giving 2. The length counts bytes, and text after the last newline is not
        // measured.
        for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start = end + 1)) {
            EXPECT_LE(end - start, 100U) << text.substr(start, end - start);
        }
    }
}

} // namespace
