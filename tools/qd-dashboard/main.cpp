// qd-dashboard: the dashboard's algorithm service run for real. It loads the
// algorithm bundle through the service framework, loads a model description
// into the host's artifact database and interpreter, runs the metrics and
// prints their results.
//
// Exit status: 0 all runs succeeded; 1 some run raised (reported, the others
// still ran); 2 nothing was run (a usage or model error, or the service
// could not be obtained); 3 a result was above its limit (--max, --limits;
// a usage or model error still gives 2); 4 an output could not be written
// (standard output, a file or the store: the message names it and the
// reason). A signal that ends the program (SIGINT, SIGTERM, SIGHUP, SIGPIPE)
// removes its temporary files first and ends it by that signal.
//
// history and diff show what a store holds: 0 shown, 2 not (usage error, no
// store, no such run), 4 the output could not be written.

#include "tools/qd-dashboard/MetricCommands.hpp"
#include "tools/qd-dashboard/StoreCommands.hpp"

#include "dashboard/cli/CommandHelp.hpp"
#include "dashboard/cli/CommandLine.hpp"
#include "dashboard/output/OutputFile.hpp"
#include "dashboard/output/SignalCleanup.hpp"
#include "dashboard/status/DashboardError.hpp"
#include "dashboard/store/StoreTarget.hpp"
#include "dashboard/text/EscapingStreamBuffer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the command line sets, one member per command (and the texts of
// counts, judged by the command that takes them).
struct Options {
    std::string listBundle;
    qdcli::RunOptions run;
    qdcli::ReportOptions report;
    qdcli::StoreOptions history;
    std::string lastRuns;
    qdcli::StoreOptions diff;
    qdcli::PruneOptions prune;
    std::string keepLast;
};

// The count that `option` is given as `text`, at least `least`; none when
// the option is not given.
std::optional<std::size_t> countOf(const char* option, const std::string& text, std::size_t least)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::size_t count = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    if (error != std::errc() || stop != end || count < least) {
        throw qddash::DashboardError(qddash::ErrorCategory::Usage,
                                     fmt::format("{} \"{}\": expected a whole number from {} up", option, text, least));
    }
    return count;
}

const char* const storeWhat = "the store, an SQLite file or a postgresql:// URI";

void addBundle(qddash::Command& command, std::string& target)
{
    command.option("--bundle", "PATH", "the algorithm bundle's file",
                   "The algorithm bundle to load (default: the one in the build's library directory).", target);
}

void addFormat(qddash::Command& command, std::string& target)
{
    command.option("--format", "table|json|csv", "the output format", "The output format (default: table).", target)
        .oneOf({"table", "json", "csv"});
}

void addStoreToRead(qddash::Command& command, std::string& target)
{
    command.option("--store", "DB", storeWhat, "The store: an SQLite file or a postgresql:// URI.", target).required();
}

void addMetrics(qddash::Command& command, std::vector<std::string>& target, const char* help)
{
    command.repeatable("--metric", "ID", "a metric identifier (qd-dashboard list prints them)", help, target);
}

void describeList(qddash::Command& list, Options& options)
{
    addBundle(list, options.listBundle);
}

void describeRun(qddash::Command& run, Options& all)
{
    qdcli::RunOptions& options = all.run;
    run.argument("[MODEL]", "a model file, or - for standard input",
                 "The model description (JSON), - for standard input; without it, the bundled example.", options.model);
    addMetrics(run, options.metrics, "Run only this metric; repeat the option for several (default: all).");
    addFormat(run, options.format);
    run.option("--dot", "FILE", "the picture's file", "Also write the hierarchy as a Graphviz picture to FILE.",
               options.dot);
    run.option("--html", "FILE", "the page's file",
               "Also write a self-contained HTML page of the run (hierarchy, results, errors) to FILE.", options.html);
    addBundle(run, options.bundle);
    run.option("--store", "DB", storeWhat,
               "Also record the run in the store DB: an SQLite file (created when missing) or a postgresql:// URI.",
               options.store);
    run.option("--label", "TEXT", "the stored run's label", "The stored run's label, e.g. a revision id.",
               options.label)
        .needs("--store")
        .mayBeEmpty();
    run.repeatable("--max", "ID=N", "a limit, ID=N",
                   "A limit: a result of metric ID above N is a violation (exit status 3); repeat the option for "
                   "several metrics; it wins over the limits file.",
                   options.maxima);
    run.repeatable("--max-increase", "ID=N", "a limit on change, ID=N",
                   "A limit on change: a result of metric ID more than N above its subject's value in the baseline "
                   "run is a violation; repeat the option for several metrics.",
                   options.maxIncreases);
    run.option("--limits", "FILE", "a JSON file of limits",
               "Limits from a JSON file: {\"ID\": {\"max\": N, \"increase\": M}, ...}.", options.limitsFile);
    run.option("--baseline", "RUN", "a stored run: its number, a label, last or last~N",
               "Gate on change against this run of the store: only new and worse violations fail, kept ones are "
               "listed as debt.",
               options.baseline)
        .needs("--store");
    run.flag("--no-record", "gate without recording the run",
             "Gate against --baseline without recording the run: the store is only read, as a pull request's gate "
             "against main's runs wants.",
             options.noRecord)
        .needs("--baseline");
    run.option("--sarif", "FILE", "the SARIF log's file", "Also write the violations as a SARIF 2.1.0 log to FILE.",
               options.sarif);
    run.option("--sarif-id", "ID", "the SARIF log's analysis id",
               "The SARIF log's automationDetails.id, CATEGORY/INSTANCE, that tells analyses apart (default: "
               "qd-dashboard/ and the label).",
               options.sarifId)
        .needs("--sarif");
    run.repeatable("--sarif-id-property", "K=V", "a property of the SARIF log's analysis",
                   "A property of the SARIF log's automationDetails, such as those a review system requires; repeat "
                   "the option for several.",
                   options.sarifIdProperties)
        .needs("--sarif");
    run.flag("--strict", "model warnings as faults", "Refuse a model with warnings (exit status 2), as for CI.",
             options.strict);
}

void describeReport(qddash::Command& report, Options& options)
{
    addStoreToRead(report, options.report.store);
    report.option("--html", "FILE", "the page to write", "The page to write.", options.report.html).required();
    report.repeatable("--label", "TEXT", "a run's label",
                      "Only the runs with this label; repeat the option for several (default: every run).",
                      options.report.labels);
}

void describeHistory(qddash::Command& history, Options& options)
{
    addStoreToRead(history, options.history.store);
    addMetrics(history, options.history.metrics,
               "Only this metric's values; repeat the option for several (default: all).");
    history.option("--last", "N", "how many of the newest runs to show", "Only the last N runs (default: all).",
                   options.lastRuns);
    history.repeatable("--artifact", "ID", "an artifact's id",
                       "Only the values that name this artifact, or were made for it; repeat the option for several "
                       "(default: all).",
                       options.history.artifacts);
    addFormat(history, options.history.format);
}

void describeDiff(qddash::Command& diff, Options& options)
{
    addStoreToRead(diff, options.diff.store);
    diff.arguments("[RUN_A RUN_B]", "runs",
                   "The two runs to compare, each a run's number, a label (its newest run), last or last~N "
                   "(default: last~1 last).",
                   2, options.diff.runs);
    addFormat(diff, options.diff.format);
}

void describePrune(qddash::Command& prune, Options& options)
{
    addStoreToRead(prune, options.prune.store);
    prune.option("--keep-last", "N", "how many of the newest runs to keep", "Remove every run but the last N.",
                 options.keepLast);
    prune.arguments("[RUN...]", "runs",
                    "The runs to remove, each a run's number, a label (its newest run), last or last~N.",
                    static_cast<std::size_t>(-1), options.prune.runs);
}

qddash::ExitStatus listMetrics(Options& options, qddash::OutputFile& out)
{
    return qdcli::listMetrics(options.listBundle, out);
}

qddash::ExitStatus runMetrics(Options& options, qddash::OutputFile& out)
{
    return qdcli::runMetrics(options.run, out);
}

qddash::ExitStatus writeReport(Options& options, qddash::OutputFile& /*out*/)
{
    return qdcli::writeReport(options.report);
}

qddash::ExitStatus showHistory(Options& options, qddash::OutputFile& out)
{
    options.history.last = countOf("--last", options.lastRuns, 1);
    return qdcli::showHistory(options.history, out);
}

qddash::ExitStatus showDiff(Options& options, qddash::OutputFile& out)
{
    return qdcli::showDiff(options.diff, out);
}

qddash::ExitStatus pruneRuns(Options& options, qddash::OutputFile& out)
{
    options.prune.keepLast = countOf("--keep-last", options.keepLast, 0);
    return qdcli::pruneRuns(options.prune, out);
}

// One command of the program: its name and summary as its help shows
// them, its options and arguments (bound to Options) and what it does.
struct CommandEntry {
    const char* name;
    const char* summary;
    void (*describe)(qddash::Command& command, Options& options);
    qddash::ExitStatus (*run)(Options& options, qddash::OutputFile& out);
};

// The program's commands, in the order its help lists them.
const std::array<CommandEntry, 6> commands = {{
    {"list", "Print the metric identifiers the bundle publishes, one a line.", describeList, listMetrics},
    {"run", "Run metrics on a model description and print their results.", describeRun, runMetrics},
    {"report", "Write a self-contained HTML page of a store's history.", describeReport, writeReport},
    {"history", "Print the stored runs and their values, oldest first.", describeHistory, showHistory},
    {"diff", "Print the rows that changed, appeared or disappeared between two stored runs.", describeDiff, showDiff},
    {"prune", "Remove stored runs and their rows in one transaction.", describePrune, pruneRuns},
}};

qddash::ExitStatus runCommandLine(int argc, const char* const* argv, qddash::OutputFile& out)
{
    Options options;
    qddash::CommandLine line(
        "qd-dashboard", "Runs the dashboard's metric algorithms from the algorithm bundle on a model description.",
        "Exit status: 0 all runs succeeded, 1 some run raised, 2 nothing was run (usage, model or bundle error), 3 a "
        "limit was violated (--max, --limits), 4 an output could not be written (standard output, a file or the "
        "store), 128+N ended by signal N (SIGINT, SIGTERM, SIGHUP, SIGPIPE; temporary files removed). Files (--dot, "
        "--html) replace the old ones only when complete. The model format, the options and the output: "
        "docs/model-format.md; what each metric measures: docs/metrics.md.");
    // The command of each entry, at the entry's place.
    std::vector<const qddash::Command*> described;
    for (const CommandEntry& entry : commands) {
        qddash::Command& command = line.add(entry.name, entry.summary);
        entry.describe(command, options);
        described.push_back(&command);
    }
    const qddash::CommandLine::Request request = line.parse(argc, argv);
    if (request.action == qddash::CommandLine::Action::Run) {
        const auto at = std::find(described.begin(), described.end(), request.command);
        return commands.at(static_cast<std::size_t>(at - described.begin())).run(options, out);
    }
    if (request.action == qddash::CommandLine::Action::Version) {
        out.stream() << "qd-dashboard " << QD_VERSION << "\n";
    } else {
        out.stream() << (request.command == nullptr ? qddash::programHelp(line)
                                                    : qddash::commandHelp(line, *request.command));
    }
    out.commit();
    return qddash::ExitStatus::Ok;
}

// Reports what stopped the program on standard error. A model's messages
// begin with the model's name, as compilers' do (`namesItsFile`); the
// others with the program's, and a store's password in them is masked.
void reportFailure(const char* message, bool namesItsFile)
{
    if (namesItsFile) {
        std::cerr << message << "\n";
    } else {
        std::cerr << "qd-dashboard: " << qddash::maskedUris(message) << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    qddash::SignalCleanup::install();
    // What the messages carry from outside (ids, addresses, labels, paths)
    // reaches a terminal without its control characters.
    const qddash::EscapingStreamBuffer errors(std::cerr);
    const std::unique_ptr<qddash::OutputFile> out = qddash::OutputFile::openStandardOutput();
    try {
        return qddash::exitCode(runCommandLine(argc, argv, *out));
    } catch (const qddash::DashboardError& e) {
        const qddash::ErrorEnding& ending = qddash::errorEnding(e.getCategory());
        reportFailure(e.what(), ending.namesItsFile);
        return qddash::exitCode(ending.status);
    } catch (const std::bad_alloc& e) {
        // What could not be had, where the library's words name only the type.
        reportFailure((std::string("out of memory (") + e.what() + ")").c_str(), false);
        return qddash::exitCode(qddash::ExitStatus::NotRun);
    } catch (const std::exception& e) {
        // What no category names (memory, a thread that cannot start) stops
        // the program before it has run.
        reportFailure(e.what(), false);
        return qddash::exitCode(qddash::ExitStatus::NotRun);
    }
}
