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
// reason). A signal that
// ends the program (SIGINT, SIGTERM, SIGHUP, SIGPIPE) removes its temporary
// files first and ends it by that signal.
//
// history and diff show what a store holds: 0 shown, 2 not (usage error, no
// store, no such run), 4 the output could not be written.

#include "tools/qd-dashboard/ExitStatus.hpp"
#include "tools/qd-dashboard/MetricCommands.hpp"
#include "tools/qd-dashboard/StoreCommands.hpp"

#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/output/OutputError.hpp"
#include "dashboard/output/OutputFile.hpp"
#include "dashboard/output/SignalCleanup.hpp"
#include "dashboard/run/AlgorithmService.hpp"
#include "dashboard/store/StoreError.hpp"
#include "dashboard/store/StoreTarget.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>

int main(int argc, char** argv)
{
    qddash::SignalCleanup::install();
    const std::unique_ptr<qddash::OutputFile> out = qddash::OutputFile::openStandardOutput();

    // An empty value is a script's unset variable, not a request for the
    // default.
    const CLI::Validator nonEmpty(
        [](const std::string& value) { return value.empty() ? std::string("must not be empty") : std::string(); },
        "NOT EMPTY");

    CLI::App app("Runs the dashboard's metric algorithms from the algorithm bundle on a model description.",
                 "qd-dashboard");
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("qd-dashboard ") + QD_VERSION);

    std::string listBundle;
    CLI::App* list = app.add_subcommand("list", "Print the metric identifiers the bundle publishes, one a line.");
    list->add_option("--bundle", listBundle, "The algorithm bundle to load (default: the build's library directory)")
        ->check(nonEmpty);

    qdcli::RunOptions options;
    CLI::App* run = app.add_subcommand("run", "Run metrics on a model description and print their results.");
    run->add_option("MODEL", options.model,
                    "The model description (JSON), - for standard input; default: the bundled example")
        ->check(nonEmpty);
    // One identifier per --metric, so that the model may follow it.
    run->add_option("--metric", options.metrics, "Run only this metric (repeat for several); default: all")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
    run->add_option("--format", options.format, "Output format")
        ->check(CLI::IsMember({"table", "json", "csv"}))
        ->capture_default_str();
    run->add_option("--dot", options.dot, "Also write the hierarchy as a Graphviz picture to this file")
        ->check(nonEmpty);
    run->add_option("--html", options.html,
                    "Also write a self-contained HTML page of the run (hierarchy, results, errors) to this file")
        ->check(nonEmpty);
    run->add_option("--bundle", options.bundle, "The algorithm bundle to load (default: the build's library directory)")
        ->check(nonEmpty);
    run->add_option("--store", options.store,
                    "Record the run in this store: an SQLite file (created if missing) or a postgresql:// URI")
        ->check(nonEmpty);
    run->add_option("--label", options.label, "The stored run's label, e.g. a revision id")->needs("--store");
    run->add_option("--max", options.maxima,
                    "A limit, ID=N: a result of metric ID above N is a violation (exit 3); repeatable, "
                    "over the limits file's");
    run->add_option("--limits", options.limitsFile, "A JSON file of limits: {\"ID\": {\"max\": N}, ...}")
        ->check(nonEmpty);

    qdcli::ReportOptions reportOptions;
    CLI::App* report = app.add_subcommand("report", "Write a self-contained HTML page of a store's history.");
    report->add_option("--store", reportOptions.store, "The store: an SQLite file or a postgresql:// URI")
        ->required()
        ->check(nonEmpty);
    report->add_option("--html", reportOptions.html, "The page to write")->required()->check(nonEmpty);
    report->add_option("--label", reportOptions.labels, "Only the runs with this label (repeat for several)")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all()
        ->check(nonEmpty);

    qdcli::StoreOptions storeOptions;
    CLI::App* history = app.add_subcommand("history", "Print the stored runs and their values, oldest first.");
    history->add_option("--store", storeOptions.store, "The store: an SQLite file or a postgresql:// URI")
        ->required()
        ->check(nonEmpty);
    history->add_option("--metric", storeOptions.metrics, "Only this metric's values (repeat for several)")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
    history
        ->add_option("--artifact", storeOptions.artifacts,
                     "Only the values that name this artifact, or were made for it (repeat for several)")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
    CLI::App* diff
        = app.add_subcommand("diff", "Print the rows that changed, appeared or disappeared between two stored runs.");
    diff->add_option("--store", storeOptions.store, "The store: an SQLite file or a postgresql:// URI")
        ->required()
        ->check(nonEmpty);
    diff->add_option("RUNS", storeOptions.runs,
                     "RUN_A RUN_B: a run's number, label (its newest run), last or last~N (default: last~1 last)")
        ->expected(0, 2);
    std::size_t lastRuns = 0;
    history->add_option("--last", lastRuns, "Only the last N runs")->check(CLI::PositiveNumber);

    qdcli::PruneOptions pruneOptions;
    std::size_t keepLast = 0;
    CLI::App* prune = app.add_subcommand("prune", "Remove stored runs and their rows in one transaction.");
    prune->add_option("--store", pruneOptions.store, "The store: an SQLite file or a postgresql:// URI")
        ->required()
        ->check(nonEmpty);
    prune->add_option("--keep-last", keepLast, "Remove every run but the last N")->check(CLI::NonNegativeNumber);
    prune->add_option("RUN", pruneOptions.runs, "The runs to remove: number, label (its newest run), last or last~N");
    for (CLI::App* command : {history, diff}) {
        command->add_option("--format", storeOptions.format, "Output format")
            ->check(CLI::IsMember({"table", "json", "csv"}))
            ->capture_default_str();
    }

    app.footer("Exit status: 0 all runs succeeded, 1 some run raised, 2 nothing was run (usage, model or bundle "
               "error), 3 a limit was violated (--max, --limits), 4 an output could not be written (standard output, a "
               "file or the store), "
               "128+N ended by signal N (SIGINT, SIGTERM, SIGHUP, SIGPIPE; temporary files removed). Files (--dot, "
               "--html) replace the old ones only when complete. The model format, the options and the output: "
               "docs/model-format.md.");

    // The parser would only say that a subcommand is required.
    const std::set<std::string> commands = {"list", "run", "report", "history", "diff", "prune"};
    if (argc > 1 && argv[1][0] != '-' && commands.count(argv[1]) == 0) {
        std::cerr << "qd-dashboard: unknown command \"" << argv[1]
                  << "\" (the commands are list, run, report, history, diff and prune)\n"
                  << "Run with --help for more information.\n";
        return qdcli::exitNotRun;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // The parser quotes what it did not expect, a store's URI among them,
        // whose password is never shown.
        if (e.get_exit_code() != 0) {
            std::cerr << qddash::maskedUris(e.what()) << "\nRun with --help for more information.\n";
            return qdcli::exitNotRun;
        }
        const int status = app.exit(e);
        // Help that did not reach standard output is an output failure too.
        if (status == 0) {
            const int error = std::fflush(stdout) != 0 ? errno : std::ferror(stdout) != 0 ? EIO : 0;
            if (error != 0 || out->hasFailed()) {
                std::cerr << "qd-dashboard: standard output: cannot be written ("
                          << std::strerror(error != 0 ? error : EBADF) << ")\n";
                return qdcli::exitOutputFailed;
            }
        }
        return status == 0 ? qdcli::exitOk : qdcli::exitNotRun;
    }

    try {
        if (report->parsed()) {
            return qdcli::writeReport(reportOptions);
        }
        if (history->parsed()) {
            if (history->count("--last") != 0) {
                storeOptions.last = lastRuns;
            }
            return qdcli::showHistory(storeOptions, *out);
        }
        if (diff->parsed()) {
            return qdcli::showDiff(storeOptions, *out);
        }
        if (prune->parsed()) {
            if (prune->count("--keep-last") != 0) {
                pruneOptions.keepLast = keepLast;
            }
            return qdcli::pruneRuns(pruneOptions, *out);
        }
        return list->parsed() ? qdcli::listMetrics(listBundle, *out) : qdcli::runMetrics(options, *out);
    } catch (const qddash::OutputError& e) {
        std::cerr << "qd-dashboard: " << e.what() << "\n";
        return qdcli::exitOutputFailed;
    } catch (const qddash::ModelError& e) {
        std::cerr << e.what() << "\n";
    } catch (const qddash::ServiceError& e) {
        std::cerr << "qd-dashboard: " << e.what() << "\n";
    } catch (const qddash::StoreError& e) {
        std::cerr << "qd-dashboard: " << e.what() << "\n";
    } catch (const qdcli::Stop& e) {
        std::cerr << "qd-dashboard: " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "qd-dashboard: " << e.what() << "\n";
    }
    return qdcli::exitNotRun;
}
