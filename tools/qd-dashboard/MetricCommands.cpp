#include "tools/qd-dashboard/MetricCommands.hpp"

#include "tools/qd-dashboard/ExitStatus.hpp"

#include "dashboard/catalog/MetricCatalog.hpp"
#include "dashboard/limits/LimitCheck.hpp"
#include "dashboard/limits/Limits.hpp"
#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/page/RunPage.hpp"
#include "dashboard/report/DotPicture.hpp"
#include "dashboard/report/HierarchyLayers.hpp"
#include "dashboard/report/LeavesWithoutDepth.hpp"
#include "dashboard/report/ReportWriter.hpp"
#include "dashboard/run/AlgorithmService.hpp"
#include "dashboard/run/MetricRunner.hpp"
#include "dashboard/run/ModelInterpreter.hpp"
#include "dashboard/run/ProgramFiles.hpp"
#include "dashboard/run/Progress.hpp"
#include "dashboard/run/RunSink.hpp"
#include "dashboard/sink/FanOutSink.hpp"
#include "dashboard/store/ModelDigest.hpp"
#include "dashboard/store/RunRecorder.hpp"
#include "dashboard/store/StoreError.hpp"
#include "host/foundation/i18n/ustring.hpp"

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

namespace qdcli {
namespace {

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

} // namespace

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
        for (const std::string_view id : qddash::hierarchyMetrics) {
            if (std::find(selected.begin(), selected.end(), id) == selected.end()) {
                pictureOnly.emplace_back(id);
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
    if (std::find(selected.begin(), selected.end(), qddash::metricid::layerDepth) != selected.end()) {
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

} // namespace qdcli
