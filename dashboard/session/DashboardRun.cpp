#include "dashboard/session/DashboardRun.hpp"

#include "dashboard/catalog/MetricCatalog.hpp"
#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelText.hpp"
#include "dashboard/output/DistinctOutputs.hpp"
#include "dashboard/output/SignalCleanup.hpp"
#include "dashboard/report/DotPicture.hpp"
#include "dashboard/review/ViolationNotes.hpp"
#include "dashboard/run/MetricRunner.hpp"
#include "dashboard/run/ProgramFiles.hpp"
#include "dashboard/session/RunSink.hpp"
#include "dashboard/status/DashboardError.hpp"
#include "dashboard/store/ModelDigest.hpp"
#include "dashboard/store/RunName.hpp"
#include "dashboard/store/StoreTarget.hpp"
#include "dashboard/text/EscapedText.hpp"
#include "dashboard/text/MessageText.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace qddash {
namespace {

std::string modelPathOf(const std::string& model)
{
    if (model.empty()) {
        return ProgramFiles::exampleModel();
    }
    return model == "-" ? "<stdin>" : model;
}

// The SARIF log's analysis: the id given, else the program's category with
// the run's label; the properties given as K=V, each name once.
SarifAutomation sarifAutomationOf(const RunSettings& settings)
{
    SarifAutomation automation {settings.sarifId.empty() ? "qd-dashboard/" + settings.label : settings.sarifId, {}};
    for (const std::string& property : settings.sarifIdProperties) {
        const auto equals = property.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw DashboardError(ErrorCategory::Settings,
                                 fmt::format("--sarif-id-property \"{}\": expected K=V", property));
        }
        const std::string name = property.substr(0, equals);
        const bool given = std::any_of(automation.properties.begin(), automation.properties.end(),
                                       [&](const auto& p) { return p.first == name; });
        if (given) {
            throw DashboardError(ErrorCategory::Settings,
                                 fmt::format("--sarif-id-property \"{}\" is given twice", name));
        }
        automation.properties.emplace_back(name, property.substr(equals + 1));
    }
    return automation;
}

// Progress goes to standard error when it is a terminal, and never where it
// would mix with output that streams to the same terminal.
std::FILE* progressTerminal(ReportFormat format)
{
    const bool shown = ::isatty(STDERR_FILENO) == 1 && (format == ReportFormat::Table || ::isatty(STDOUT_FILENO) == 0);
    return shown ? stderr : nullptr;
}

} // namespace

DashboardRun::DashboardRun(RunSettings settings, OutputFile& out, std::ostream& notes)
    : settings_(std::move(settings)),
      out_(out),
      notes_(notes),
      modelPath_(modelPathOf(settings_.model)),
      format_(reportFormatNamed(settings_.format)),
      progress_(progressTerminal(format_))
{
}

DashboardRun::~DashboardRun() = default;

ExitStatus DashboardRun::run()
{
    requireDistinctFiles();
    openFiles();
    openStore();
    startService();
    readModel();
    selection_.emplace(settings_.metrics, service_->getPublishedIDs(), drawsPicture());
    interpreter_.emplace(*graph_, service_->getFactory(), service_->getPublishedIDs());
    readLimits();
    readBaseline();
    beginStoredRun();
    connectSinks();
    runMetrics();
    finishReport();
    return commit();
}

// No output replaces an input or another output, however they are named.
void DashboardRun::requireDistinctFiles() const
{
    const auto quoted = [](const char* what, const std::string& path) { return fmt::format("{} \"{}\"", what, path); };
    std::vector<NamedFile> outputs = {{"standard output", "/dev/stdout"}};
    for (const auto& [option, path] : {std::pair {"--dot", &settings_.dot}, std::pair {"--html", &settings_.html},
                                       std::pair {"--sarif", &settings_.sarif}}) {
        if (!path->empty()) {
            outputs.push_back({quoted(option, *path), *path});
        }
    }
    const std::string bundle = settings_.bundle.empty() ? AlgorithmService::defaultBundlePath() : settings_.bundle;
    std::vector<NamedFile> inputs = {
        settings_.model == "-" ? NamedFile {"the model on standard input", "/dev/stdin"}
                               : NamedFile {quoted("the model", modelPath_), modelPath_},
        {quoted("the bundle", bundle), bundle},
    };
    if (!settings_.store.empty() && !isPostgresUri(settings_.store)) {
        inputs.push_back({quoted("--store", settings_.store), settings_.store});
    }
    if (!settings_.limitsFile.empty()) {
        inputs.push_back({quoted("--limits", settings_.limitsFile), settings_.limitsFile});
    }
    requireDistinctOutputs(outputs, inputs);
}

// The files' temporaries come first, so that a file that cannot be written
// is reported before anything is read or run.
void DashboardRun::openFiles()
{
    if (!settings_.dot.empty()) {
        dotFile_ = &files_.open(settings_.dot);
    }
    if (!settings_.html.empty()) {
        htmlFile_ = &files_.open(settings_.html);
    }
    if (!settings_.sarif.empty()) {
        sarifAutomation_ = sarifAutomationOf(settings_);
        sarifFile_ = &files_.open(settings_.sarif);
    }
}

// The service comes before the model: the reader refuses answers of a
// function that none of its algorithms runs where the function's name stands.
void DashboardRun::startService()
{
    progress_.show("starting the algorithm service");
    service_.emplace(settings_.bundle.empty() ? AlgorithmService::defaultBundlePath() : settings_.bundle);
    progress_.clear();
    for (const std::string& warning : service_->getWarnings()) {
        notes_ << "qd-dashboard: warning: " << warning << "\n";
    }
}

void DashboardRun::readModel()
{
    progress_.show("reading " + modelPath_);
    ModelDescription description = readDescription();
    progress_.clear();
    if (settings_.strict && !description.warnings.empty()) {
        std::string faults;
        for (const std::string& warning : description.warnings) {
            faults += (faults.empty() ? "" : "\n") + warning;
        }
        throw DashboardError(ErrorCategory::Model, faults);
    }
    for (const std::string& warning : description.warnings) {
        notes_ << warning << "\n";
    }
    progress_.show("loading " + counted(description.artifacts.size(), "artifact") + " into the artifact database");
    graph_.emplace(std::move(description), modelPath_);
}

// The model is read once into one buffer; a stored run keeps the digest of
// those very bytes, a file's and standard input's alike.
ModelDescription DashboardRun::readDescription()
{
    const std::set<std::string> functions = wrapperFunctions(service_->getFactory(), service_->getPublishedIDs());
    ModelText text = settings_.model == "-" ? ModelText(STDIN_FILENO, modelPath_) : ModelText::ofFile(modelPath_);
    if (!settings_.store.empty()) {
        digest_ = sha256Of(std::string_view(text.data(), text.size()));
    }
    return readModelDescription(text, modelPath_, &functions);
}

// The limits of --max and --limits, each for a metric the service publishes.
void DashboardRun::readLimits()
{
    for (const std::string& option : settings_.maxima) {
        limits_.addOption(option);
    }
    for (const std::string& option : settings_.maxIncreases) {
        limits_.addIncreaseOption(option);
    }
    if (!settings_.limitsFile.empty()) {
        limits_.addFile(settings_.limitsFile);
    }
    const std::vector<std::string>& published = service_->getPublishedIDs();
    for (const std::string& id : limits_.getMetrics()) {
        if (std::find(published.begin(), published.end(), id) == published.end()) {
            throw DashboardError(ErrorCategory::Settings,
                                 fmt::format("a limit is given for \"{}\", which is not a metric of the bundle{}", id,
                                             suggestedMetric(id, published)));
        }
    }
    // A limit on a metric that does not run would pass unseen.
    for (const std::string& id : limits_.getMetrics()) {
        if (!selection_->reports(id)) {
            notes_ << "qd-dashboard: warning: the limit on \"" << escaped(id)
                   << "\" is not checked: the metric does not run (see --metric)\n";
        }
    }
    // An increase is over a baseline: without one it would check nothing.
    if (settings_.baseline.empty()) {
        for (const std::string& id : limits_.getMetrics()) {
            if (limits_.findIncrease(id)) {
                throw DashboardError(
                    ErrorCategory::Settings,
                    fmt::format("the increase limit on \"{}\" needs --baseline: it limits the rise over a stored run",
                                escaped(id)));
            }
        }
    }
}

// The rows of the baseline run whose metrics have a limit, read before the
// run is begun, so that the store is read before it is written.
void DashboardRun::readBaseline()
{
    if (settings_.baseline.empty()) {
        return;
    }
    if (settings_.store.empty()) {
        throw DashboardError(ErrorCategory::Settings, "--baseline names a run of the store: it needs --store");
    }
    const std::unique_ptr<RunStore> store = openRunStore(settings_.store, StoreAccess::ReadOnly);
    const std::vector<RunRecord> runs = store->getRuns();
    const RunRecord& run = findRun(runs, settings_.baseline, store->getName());
    baseline_.emplace(BaselineRun {run.id, run.info.label, run.info.time}, store->getGivenUuids(run.id));
    baselineRun_ = run;
    // The baseline's debt: what it recorded above a maximum that is checked now.
    for (StoredViolation& v : store->getViolations(run.id)) {
        if (v.rule == LimitRule::Max && limits_.find(v.metric) && selection_->reports(v.metric)) {
            baseline_->addViolation(BaselineViolation {
                std::move(v.metric), std::move(v.artifacts), std::move(v.forIds), v.value, v.limit, {}});
        }
    }
    store->forEachResult(run.id, [&](const StoredResult& row) {
        if ((limits_.find(row.metric) || limits_.findIncrease(row.metric)) && selection_->reports(row.metric)) {
            baseline_->addRow(row.metric, row.artifacts, row.forIds, row.value);
        }
    });
    // Every violation of a metric the baseline never ran is new.
    for (const std::string& id : limits_.getMetrics()) {
        if (selection_->reports(id) && baseline_->getMetrics().count(id) == 0) {
            notes_ << "qd-dashboard: warning: the baseline, " << escaped(baselineRunText(baseline_->getRun()))
                   << ", has no results of \"" << escaped(id) << "\": its violations are all new\n";
        }
    }
}

// The store is opened as the files are, before the model is read, so that a
// store that cannot take the run (another program's, a newer schema) stops
// the program at once.
void DashboardRun::openStore()
{
    if (!settings_.store.empty() && !settings_.noRecord) {
        recorder_.emplace(settings_.store);
    }
}

// The stored run begins before anything is run.
void DashboardRun::beginStoredRun()
{
    if (recorder_) {
        recorder_->begin(RunInfo {RunRecorder::utcNow(), settings_.label, modelPath_, digest_}, *graph_);
    }
}

// Results go out as they come where the format allows; the picture and the
// page take the hierarchy metrics' rows.
void DashboardRun::connectSinks()
{
    writer_ = makeReportWriter(format_, out_.stream(), *graph_);
    if (drawsPicture()) {
        layers_.emplace(*graph_);
    }
    limitCheck_.emplace(limits_, &*graph_, baseline_ ? &*baseline_ : nullptr);
    report_.add(*writer_);
    if (htmlFile_) {
        // The page names the model as the user did: the bundled example by
        // its name, not by where the program found it.
        page_.emplace(htmlFile_->stream(), *graph_, *layers_,
                      settings_.model.empty() ? ProgramFiles::exampleModelName : modelPath_);
        page_->setLimits(limits_);
        if (baselineRun_) {
            page_->setBaseline(*baselineRun_);
        }
        report_.add(*page_);
    }
    report_.add(*limitCheck_);
    if (sarifFile_ != nullptr) {
        std::vector<std::string> reported;
        for (std::size_t i = 0; i < selection_->size(); ++i) {
            if (!selection_->isPictureOnly(i)) {
                reported.push_back(selection_->getID(i));
            }
        }
        sarif_.emplace(*graph_, settings_.model == "-" ? std::nullopt : std::optional<std::string>(modelPath_),
                       std::move(reported), std::move(sarifAutomation_));
        report_.add(*sarif_);
    }
    if (recorder_) {
        report_.add(recorder_->getSink());
    }
    leavesWithoutDepth_.emplace(*graph_);
    reportAndLeaves_.add(report_);
    reportAndLeaves_.add(*leavesWithoutDepth_);
}

void DashboardRun::runMetrics()
{
    MetricRunner runner(service_->getFactory(), *graph_);
    ReportSink* const picture = layers_ ? &*layers_ : nullptr;
    const MetricSelection& selection = *selection_;
    // The handles outlive every row; the sinks keep none of them.
    std::vector<MetricHandle> metrics;
    metrics.reserve(selection.size());
    for (std::size_t i = 0; i < selection.size(); ++i) {
        metrics.emplace_back(selection.getID(i), i);
    }
    std::vector<MetricRunner::Run> runs;
    for (std::size_t i = 0; i < selection.size(); ++i) {
        runs.push_back({metrics[i], selection.isNamed(i)});
    }
    // Where a run's rows go is decided as it begins.
    std::optional<RunSink> runSink;
    // The runs share the machine's cores; their rows come here in the order
    // of `runs` all the same, the report's text written on the cores too.
    runner.writeRowsAs(writer_->getRowText());
    runner.runAll(
        runs,
        [&](std::size_t i) -> ReportSink& {
            progress_.startMetric(selection.getID(i), i, selection.size());
            if (selection.isPictureOnly(i)) {
                runSink.emplace(report_, picture, metrics[i], RunSink::Run::ForPictureOnly);
            } else {
                runSink.emplace(reportAndLeaves_, picture, metrics[i], RunSink::Run::Reported);
            }
            progress_.forwardTo(*runSink);
            return progress_;
        },
        [&](std::size_t i) {
            progress_.finishMetric();
            // Nothing more is run for an output that is lost.
            out_.check();
            // Once layer depth's rows are in, its leaves are looked for beside the runs after it.
            if (selection.getID(i) == metricid::layerDepth && selection.reports(metricid::layerDepth)) {
                try {
                    leavesFound_ = std::async(std::launch::async, [this] { return leavesWithoutDepth_->find(); });
                } catch (const std::system_error&) {
                    // No thread to be had: finishReport() looks for them here.
                }
            }
        },
        MetricRunner::availableCores());
}

void DashboardRun::finishReport()
{
    if (selection_->reports(metricid::layerDepth)) {
        writer_->setLeavesWithoutDepth(leavesFound_.valid() ? leavesFound_.get() : leavesWithoutDepth_->find());
    }
    limitCheck_->finish();
    const std::vector<Violation>& violations = limitCheck_->getViolations();
    if (!limits_.empty()) {
        writer_->setViolations(violations);
    }
    if (baseline_) {
        writer_->setGate(baseline_->getRun(), limitCheck_->getFixed());
    }
    // A report that goes to the terminal shows itself; the line would come
    // between its rows.
    if (::isatty(STDOUT_FILENO) == 1) {
        progress_.clear();
    } else {
        progress_.show("writing the report to " + out_.getName());
    }
    writer_->finish();
    progress_.clear();
    writer_->writeLeavesNote(notes_);
    if (format_ != ReportFormat::Json && writer_->getErrorCount() != 0) {
        notes_ << "qd-dashboard: " << writer_->getErrorCount() << " run(s) raised:\n";
        writer_->writeErrors(notes_);
    }
    // Each violation on a line of its own that editors and CI follow.
    writeViolationNotes(notes_, violations, *graph_, modelPath_);
    if (baseline_) {
        std::size_t counts[4] = {};
        for (const Violation& v : violations) {
            ++counts[static_cast<std::size_t>(v.violationClass)];
        }
        notes_ << "qd-dashboard: gated against " << escaped(baselineRunText(baseline_->getRun())) << ": "
               << counts[static_cast<std::size_t>(ViolationClass::Fresh)] << " new, "
               << counts[static_cast<std::size_t>(ViolationClass::Worse)] << " worse, "
               << counts[static_cast<std::size_t>(ViolationClass::Kept)] << " kept, " << limitCheck_->getFixed().size()
               << " fixed\n";
    }
}

ExitStatus DashboardRun::commit()
{
    out_.commit();
    if (dotFile_ != nullptr) {
        progress_.show("writing the picture to " + settings_.dot);
        writeDot(dotFile_->stream(), *graph_, *layers_);
    }
    if (page_) {
        progress_.show("writing the page to " + settings_.html);
        if (baselineRun_) {
            page_->setViolations(limitCheck_->getViolations());
            page_->setFixed(limitCheck_->getFixed());
        }
        page_->finish();
    }
    if (sarif_) {
        if (baseline_) {
            sarif_->setGate(baseline_->getRun(), limitCheck_->getFixed());
        }
        sarif_->write(sarifFile_->stream(), limitCheck_->getViolations(), baseline_.has_value());
    }
    files_.finish();
    progress_.clear();
    // Everything is out; the store takes the run, and only then do the
    // files replace the old ones. From the store's write lock to the last
    // rename the ending signals wait and a closed standard error fails its
    // writes without ending the program, so that the run is stored exactly
    // when the files are new; the notes come after the renames.
    const std::vector<Violation>& violations = limitCheck_->getViolations();
    const ExitStatus verdict = limitCheck_->getFailingCount() != 0 ? ExitStatus::LimitViolated
        : writer_->getErrorCount() == 0                            ? ExitStatus::Ok
                                                                   : ExitStatus::RunRaised;
    std::optional<HeldSignals> held;
    std::string stored;
    if (recorder_) {
        progress_.show("storing the run in " + recorder_->getName());
        try {
            const std::int64_t id = recorder_->commit(violations, exitCode(verdict), [&held] { held.emplace(); });
            stored = "qd-dashboard: stored as run " + std::to_string(id) + " in " + recorder_->getName() + "\n";
        } catch (const DashboardError& e) {
            if (e.getCategory() != ErrorCategory::Store) {
                throw;
            }
            progress_.clear();
            files_.discard();
            notes_ << "qd-dashboard: the run was not stored: " << e.what() << "\n";
            // Closed at once, so that what the failed write left is rolled
            // back even when the program ends without destroying the run.
            recorder_.reset();
            return ExitStatus::OutputFailed;
        }
        progress_.clear();
    } else {
        held.emplace();
    }
    try {
        files_.commit();
    } catch (const DashboardError&) {
        notes_ << stored;
        throw;
    }
    notes_ << stored;
    // The store closed (a WAL store checkpointed into its file) before the
    // program ends, which it may do without destroying the run.
    recorder_.reset();
    return verdict;
}

} // namespace qddash
