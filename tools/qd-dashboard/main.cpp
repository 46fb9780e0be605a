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

#include "dashboard/history/HistoryFilter.hpp"
#include "dashboard/history/HistoryWriter.hpp"
#include "dashboard/limits/LimitCheck.hpp"
#include "dashboard/limits/Limits.hpp"
#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/output/OutputError.hpp"
#include "dashboard/output/OutputFile.hpp"
#include "dashboard/output/SignalCleanup.hpp"
#include "dashboard/page/RunPage.hpp"
#include "dashboard/page/StoreHistory.hpp"
#include "dashboard/report/DotPicture.hpp"
#include "dashboard/report/HierarchyLayers.hpp"
#include "dashboard/report/LeavesWithoutDepth.hpp"
#include "dashboard/report/ReportWriter.hpp"
#include "dashboard/run/AlgorithmService.hpp"
#include "dashboard/run/FanOutSink.hpp"
#include "dashboard/run/MetricRunner.hpp"
#include "dashboard/run/ModelInterpreter.hpp"
#include "dashboard/run/ProgramFiles.hpp"
#include "dashboard/run/Progress.hpp"
#include "dashboard/run/RunSink.hpp"
#include "dashboard/store/ModelDigest.hpp"
#include "dashboard/store/RunDiff.hpp"
#include "dashboard/store/RunRecorder.hpp"
#include "dashboard/store/RunStore.hpp"
#include "dashboard/store/StoreError.hpp"
#include "dashboard/store/StoreTarget.hpp"

#include "host/foundation/i18n/ustring.hpp"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>

namespace {

constexpr int exitOk = 0;
constexpr int exitRunFailed = 1;
constexpr int exitNotRun = 2;
constexpr int exitLimitViolated = 3;
constexpr int exitOutputFailed = 4;

// Raised for what makes the program stop before running anything.
class Stop : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RunOptions {
    std::string model;
    std::vector<std::string> metrics;
    std::string format = "table";
    std::string dot;
    std::string html;
    std::string bundle;
    std::string store;
    std::string label;
    std::vector<std::string> maxima;
    std::string limitsFile;
};

struct StoreOptions {
    std::string store;
    std::vector<std::string> metrics;
    std::vector<std::string> artifacts;
    std::vector<std::int64_t> runs;
    std::string format = "table";
};

// The limits of --max and --limits, each for a metric the service publishes.
qddash::Limits readLimits(const RunOptions& options, const std::vector<std::string>& known)
{
    qddash::Limits limits;
    for (const std::string& option : options.maxima) {
        limits.addOption(option);
    }
    if (!options.limitsFile.empty()) {
        limits.addFile(options.limitsFile);
    }
    for (const std::string& id : limits.getMetrics()) {
        if (std::find(known.begin(), known.end(), id) == known.end()) {
            throw Stop(fmt::format("a limit is given for \"{}\", which is not a metric of the bundle", id));
        }
    }
    return limits;
}

// The metrics to run, in the order asked for (each once); all that the
// service publishes when none is asked for.
std::vector<std::string> selectMetrics(const std::vector<std::string>& asked, const std::vector<std::string>& known)
{
    if (asked.empty()) {
        return known;
    }
    std::vector<std::string> selected;
    for (const std::string& id : asked) {
        if (std::find(known.begin(), known.end(), id) == known.end()) {
            std::string valid;
            for (const std::string& k : known) {
                valid += "\n  " + k;
            }
            throw Stop(fmt::format("unknown metric \"{}\"; the valid ones are:{}", id, valid));
        }
        if (std::find(selected.begin(), selected.end(), id) == selected.end()) {
            selected.push_back(id);
        }
    }
    return selected;
}

// Progress goes to standard error when it is a terminal, and never where it
// would mix with output that streams to the same terminal.
bool showsProgress(const std::string& format)
{
    return ::isatty(STDERR_FILENO) == 1 && (format == "table" || ::isatty(STDOUT_FILENO) == 0);
}

void showWarnings(const qddash::AlgorithmService& service)
{
    for (const std::string& warning : service.getWarnings()) {
        std::cerr << "qd-dashboard: warning: " << warning << "\n";
    }
}

int listMetrics(const std::string& bundle, qddash::OutputFile& out)
{
    const qddash::AlgorithmService service(bundle.empty() ? qddash::AlgorithmService::defaultBundlePath() : bundle);
    showWarnings(service);
    for (const std::string& id : service.getPublishedIDs()) {
        out.stream() << id << "\n";
    }
    out.commit();
    return exitOk;
}

int runMetrics(const RunOptions& options, qddash::OutputFile& out)
{
    // The files' temporaries come first, so that a file that cannot be
    // written is reported before anything is read or run.
    std::unique_ptr<qddash::OutputFile> dotFile;
    if (!options.dot.empty()) {
        dotFile = qddash::OutputFile::open(options.dot);
    }
    std::unique_ptr<qddash::OutputFile> htmlFile;
    if (!options.html.empty()) {
        htmlFile = qddash::OutputFile::open(options.html);
    }
    // Standard input is named as compilers name it in their messages.
    const bool fromInput = options.model == "-";
    const std::string modelPath = options.model.empty() ? qddash::ProgramFiles::exampleModel()
        : fromInput                                     ? "<stdin>"
                                                        : options.model;
    qddash::Progress progress(showsProgress(options.format) ? stderr : nullptr);
    // The service comes first: the reader refuses answers of a function that
    // none of its algorithms runs where the function's name stands.
    progress.show("starting the algorithm service");
    const qddash::AlgorithmService service(options.bundle.empty() ? qddash::AlgorithmService::defaultBundlePath()
                                                                  : options.bundle);
    progress.clear();
    showWarnings(service);
    metric::IAlgorithmFactory& factory = service.getFactory();
    const std::set<std::string> functions = qddash::wrapperFunctions(factory, service.getPublishedIDs());
    progress.show("loading " + modelPath);
    // A stored run keeps the digest of the very bytes that were read, so a
    // model on standard input is then read whole first.
    std::string digest;
    const auto readInput = [&]() {
        if (options.store.empty()) {
            return qddash::readModelDescription(STDIN_FILENO, modelPath, &functions);
        }
        std::ostringstream text;
        text << std::cin.rdbuf();
        if (std::cin.bad()) {
            throw qddash::ModelError(modelPath + ": cannot be read (" + std::strerror(errno) + ")");
        }
        digest = qddash::sha256Of(text.str());
        return qddash::readModelDescription(text.str(), modelPath, &functions);
    };
    const qddash::ModelGraph graph(fromInput ? readInput() : qddash::readModelDescriptionFile(modelPath, &functions),
                                   modelPath);
    if (!options.store.empty() && !fromInput) {
        digest = qddash::sha256OfFile(modelPath);
    }

    const std::vector<std::string> selected = selectMetrics(options.metrics, service.getPublishedIDs());
    // The picture and the page need both hierarchy metrics, asked for or
    // not; runs made for them alone give only their errors to the report.
    std::vector<std::string> pictureOnly;
    if (!options.dot.empty() || !options.html.empty()) {
        for (const std::string id : {"qdcomp.LayerDepth", "qdcomp.LayerBreadth"}) {
            if (std::find(selected.begin(), selected.end(), id) == selected.end()) {
                pictureOnly.push_back(id);
            }
        }
    }

    const qddash::ModelInterpreter interpreter(graph, factory, service.getPublishedIDs());
    const qddash::Limits limits = readLimits(options, service.getPublishedIDs());
    // The store is opened, and its run begun, before anything is run, so
    // that a store that cannot take the run stops the program at once.
    std::optional<qddash::RunRecorder> recorder;
    if (!options.store.empty()) {
        recorder.emplace(options.store,
                         qddash::RunInfo {qddash::RunRecorder::utcNow(), options.label, modelPath, digest}, graph);
    }

    // Results go out as they come where the format allows; the picture and
    // the page take the hierarchy metrics' rows.
    const std::unique_ptr<qddash::ReportWriter> writer = qddash::makeReportWriter(options.format, out.stream(), graph);
    std::optional<qddash::HierarchyLayers> layers;
    if (dotFile || htmlFile) {
        layers.emplace(graph);
    }
    qddash::LimitCheck limitCheck(limits);
    qddash::FanOutSink report;
    report.add(*writer);
    std::optional<qddash::RunPage> page;
    if (htmlFile) {
        page.emplace(htmlFile->stream(), graph, *layers, modelPath);
        page->setLimits(limits);
        report.add(*page);
    }
    report.add(limitCheck);
    if (recorder) {
        report.add(recorder->getSink());
    }
    qddash::LeavesWithoutDepth leavesWithoutDepth(graph);
    qddash::FanOutSink reportAndLeaves;
    reportAndLeaves.add(report);
    reportAndLeaves.add(leavesWithoutDepth);
    {
        qddash::MetricRunner runner(factory, graph);
        qddash::RunSink toReport(reportAndLeaves, layers ? &*layers : nullptr, true);
        qddash::RunSink toPicture(report, layers ? &*layers : nullptr, false);
        const std::size_t count = selected.size() + pictureOnly.size();
        const auto idOf = [&](std::size_t i) -> const std::string& {
            return i < selected.size() ? selected[i] : pictureOnly[i - selected.size()];
        };
        std::vector<qddash::MetricRunner::Run> runs;
        for (std::size_t i = 0; i < count; ++i) {
            runs.push_back({fl::i18n::utf8_to_ustring(idOf(i)), i < selected.size() && !options.metrics.empty()});
        }
        // The runs share the machine's cores; their rows come here in the
        // order of `runs` all the same.
        runner.runAll(
            runs,
            [&](std::size_t i) -> qddash::ReportSink& {
                progress.startMetric(idOf(i), i, count);
                progress.forwardTo(i < selected.size() ? toReport : toPicture);
                return progress;
            },
            // Nothing more is run for an output that is lost.
            [&](std::size_t /*i*/) { out.check(); }, qddash::MetricRunner::availableCores());
    }
    progress.clear();
    if (std::find(selected.begin(), selected.end(), "qdcomp.LayerDepth") != selected.end()) {
        writer->setLeavesWithoutDepth(leavesWithoutDepth.find());
    }
    const std::vector<qddash::Violation>& violations = limitCheck.getViolations();
    if (!limits.empty()) {
        writer->setViolations(violations);
    }
    writer->finish();
    writer->writeLeavesNote(std::cerr);
    if (options.format != "json" && writer->getErrorCount() != 0) {
        std::cerr << "qd-dashboard: " << writer->getErrorCount() << " run(s) raised:\n";
        writer->writeErrors(std::cerr);
    }
    if (options.format == "csv" && !violations.empty()) {
        std::cerr << "qd-dashboard: " << violations.size() << " result(s) above their limit:\n";
        writer->writeViolations(std::cerr);
    }
    // The files replace the old ones only once the report is out.
    out.commit();
    if (dotFile) {
        qddash::writeDot(dotFile->stream(), graph, *layers);
        dotFile->commit();
    }
    if (page) {
        page->finish();
        htmlFile->commit();
    }
    // The run is stored once everything else is out: a run whose output was
    // lost is not stored.
    if (recorder) {
        try {
            const std::int64_t id = recorder->commit(violations);
            std::cerr << "qd-dashboard: stored as run " << id << " in " << recorder->getName() << "\n";
        } catch (const qddash::StoreError& e) {
            std::cerr << "qd-dashboard: the run was not stored: " << e.what() << "\n";
            return exitOutputFailed;
        }
    }
    // A violated limit is the verdict a gate asks for, so it outranks a run
    // that raised (whose errors are reported all the same).
    if (!violations.empty()) {
        return exitLimitViolated;
    }
    return writer->getErrorCount() == 0 ? exitOk : exitRunFailed;
}
// The run `id` of `runs`; throws Stop naming the runs there are.
const qddash::RunRecord& findRun(const std::vector<qddash::RunRecord>& runs, std::int64_t id, const std::string& store)
{
    const auto found
        = std::find_if(runs.begin(), runs.end(), [id](const qddash::RunRecord& run) { return run.id == id; });
    if (found == runs.end()) {
        throw Stop(fmt::format("{}: no run {} (the store holds {})", store, id,
                               runs.empty() ? std::string("no runs")
                                            : fmt::format("runs {} to {}", runs.front().id, runs.back().id)));
    }
    return *found;
}

int showHistory(const StoreOptions& options, qddash::OutputFile& out)
{
    const std::unique_ptr<qddash::RunStore> store = qddash::openRunStore(options.store, qddash::StoreAccess::mustExist);
    const qddash::HistoryFilter filter(options.metrics, options.artifacts);
    const std::vector<qddash::RunRecord> runs = store->getRuns();
    std::vector<qddash::HistoryValue> values;
    for (const qddash::RunRecord& run : runs) {
        for (qddash::StoredResult& result : store->getResults(run.id)) {
            if (filter.keeps(result)) {
                values.push_back(qddash::HistoryValue {run.id, std::move(result)});
            }
        }
    }
    qddash::makeHistoryWriter(options.format, out.stream())->writeHistory(runs, values);
    out.commit();
    return exitOk;
}

int showDiff(const StoreOptions& options, qddash::OutputFile& out)
{
    if (options.runs.size() == 1) {
        throw Stop("diff takes two runs (RUN_A RUN_B) or none for the last two");
    }
    const std::unique_ptr<qddash::RunStore> store = qddash::openRunStore(options.store, qddash::StoreAccess::mustExist);
    const std::vector<qddash::RunRecord> runs = store->getRuns();
    if (options.runs.empty() && runs.size() < 2) {
        throw Stop(fmt::format("{}: diff needs two runs and the store holds {}", store->getName(), runs.size()));
    }
    const qddash::RunRecord& from
        = options.runs.empty() ? runs[runs.size() - 2] : findRun(runs, options.runs[0], store->getName());
    const qddash::RunRecord& to = options.runs.empty() ? runs.back() : findRun(runs, options.runs[1], store->getName());
    const std::vector<qddash::RunChange> changes
        = qddash::diffResults(store->getResults(from.id), store->getResults(to.id));
    qddash::makeHistoryWriter(options.format, out.stream())->writeDiff(from, to, changes);
    out.commit();
    return exitOk;
}

struct ReportOptions {
    std::string store;
    std::string html;
    std::vector<std::string> labels;
};

int writeReport(const ReportOptions& options)
{
    const std::unique_ptr<qddash::OutputFile> page = qddash::OutputFile::open(options.html);
    const std::unique_ptr<qddash::RunStore> store = qddash::openRunStore(options.store, qddash::StoreAccess::mustExist);
    try {
        qddash::writeStoreHistoryPage(*store, options.labels, page->stream());
    } catch (const std::invalid_argument& e) {
        throw Stop(e.what());
    }
    page->commit();
    return exitOk;
}

} // namespace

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

    RunOptions options;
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

    ReportOptions reportOptions;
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

    StoreOptions storeOptions;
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
    diff->add_option("RUNS", storeOptions.runs, "RUN_A RUN_B, the runs' numbers (default: the last two runs)")
        ->expected(0, 2)
        ->check(CLI::PositiveNumber);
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
    const std::set<std::string> commands = {"list", "run", "report", "history", "diff"};
    if (argc > 1 && argv[1][0] != '-' && commands.count(argv[1]) == 0) {
        std::cerr << "qd-dashboard: unknown command \"" << argv[1]
                  << "\" (the commands are list, run, report, history and diff)\n"
                  << "Run with --help for more information.\n";
        return exitNotRun;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // The parser quotes what it did not expect, a store's URI among them,
        // whose password is never shown.
        if (e.get_exit_code() != 0) {
            std::cerr << qddash::maskedUris(e.what()) << "\nRun with --help for more information.\n";
            return exitNotRun;
        }
        const int status = app.exit(e);
        // Help that did not reach standard output is an output failure too.
        if (status == 0) {
            const int error = std::fflush(stdout) != 0 ? errno : std::ferror(stdout) != 0 ? EIO : 0;
            if (error != 0 || out->hasFailed()) {
                std::cerr << "qd-dashboard: standard output: cannot be written ("
                          << std::strerror(error != 0 ? error : EBADF) << ")\n";
                return exitOutputFailed;
            }
        }
        return status == 0 ? exitOk : exitNotRun;
    }

    try {
        if (report->parsed()) {
            return writeReport(reportOptions);
        }
        if (history->parsed()) {
            return showHistory(storeOptions, *out);
        }
        if (diff->parsed()) {
            return showDiff(storeOptions, *out);
        }
        return list->parsed() ? listMetrics(listBundle, *out) : runMetrics(options, *out);
    } catch (const qddash::OutputError& e) {
        std::cerr << "qd-dashboard: " << e.what() << "\n";
        return exitOutputFailed;
    } catch (const qddash::ModelError& e) {
        std::cerr << e.what() << "\n";
    } catch (const qddash::ServiceError& e) {
        std::cerr << "qd-dashboard: " << e.what() << "\n";
    } catch (const qddash::StoreError& e) {
        std::cerr << "qd-dashboard: " << e.what() << "\n";
    } catch (const Stop& e) {
        std::cerr << "qd-dashboard: " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "qd-dashboard: " << e.what() << "\n";
    }
    return exitNotRun;
}
