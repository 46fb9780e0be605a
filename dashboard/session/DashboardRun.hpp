#pragma once

#include "dashboard/limits/LimitCheck.hpp"
#include "dashboard/limits/Limits.hpp"
#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/output/OutputCommit.hpp"
#include "dashboard/output/OutputFile.hpp"
#include "dashboard/page/RunPage.hpp"
#include "dashboard/report/HierarchyLayers.hpp"
#include "dashboard/report/LeavesWithoutDepth.hpp"
#include "dashboard/report/ReportFormat.hpp"
#include "dashboard/report/ReportWriter.hpp"
#include "dashboard/review/SarifLog.hpp"
#include "dashboard/run/AlgorithmService.hpp"
#include "dashboard/run/ModelInterpreter.hpp"
#include "dashboard/run/Progress.hpp"
#include "dashboard/session/MetricSelection.hpp"
#include "dashboard/session/RunSettings.hpp"
#include "dashboard/sink/FanOutSink.hpp"
#include "dashboard/status/ExitStatus.hpp"
#include "dashboard/store/RunRecorder.hpp"
#include "dashboard/store/StoredRun.hpp"

#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace qddash {

// One run of the metrics on a model, from its settings to its verdict: it
// opens the outputs, starts the algorithm service, reads the model, runs the
// metrics and gives their rows to the report, the picture, the page, the
// limit check and the store, then writes and commits them all. It owns every
// sink of the run and knows which metrics feed only the picture. Its outputs
// are one commit: every one written out, the store's run committed, then
// the files renamed into place; a run that fails before changes neither.
// Once run() has given its verdict, nothing is left to write or roll back
// and the store is closed: the program may end without destroying it.
class DashboardRun {
public:
    // The report goes to `out`; messages beside it (warnings, the errors of
    // a table or CSV report, where the run was stored) to `notes`.
    DashboardRun(RunSettings settings, OutputFile& out, std::ostream& notes);
    ~DashboardRun();

    DashboardRun(const DashboardRun&) = delete;
    DashboardRun& operator=(const DashboardRun&) = delete;

    // Makes the run; call once. Throws a DashboardError for what stops it
    // before any metric runs (its settings, the model, the service, the
    // limits, the store) and when an output cannot be written. The status
    // of a run that got to its end: where several hold, the store's failure
    // comes first, then a violated limit (the verdict a gate asks for), then
    // a run that raised.
    ExitStatus run();

private:
    void requireDistinctFiles() const;
    void openFiles();
    void startService();
    void readModel();
    ModelDescription readDescription();
    void readLimits();
    void readBaseline();
    void openStore();
    void beginStoredRun();
    void connectSinks();
    void runMetrics();
    void finishReport();
    ExitStatus commit();

    bool drawsPicture() const { return !settings_.dot.empty() || !settings_.html.empty(); }

    RunSettings settings_;
    OutputFile& out_;
    std::ostream& notes_;
    // Standard input is named as compilers name it in their messages.
    std::string modelPath_;
    // The report's format, chosen once from the name given.
    ReportFormat format_;
    Progress progress_;
    // The run's files, replaced together once the store has taken the run.
    OutputCommit files_;
    OutputFile* dotFile_ = nullptr;
    OutputFile* htmlFile_ = nullptr;
    OutputFile* sarifFile_ = nullptr;
    std::optional<AlgorithmService> service_;
    // A stored run keeps the digest of the very bytes that were read.
    std::string digest_;
    std::optional<ModelGraph> graph_;
    std::optional<MetricSelection> selection_;
    std::optional<ModelInterpreter> interpreter_;
    Limits limits_;
    std::optional<Baseline> baseline_;
    // The stored run that baseline_ holds the rows of.
    std::optional<RunRecord> baselineRun_;
    std::optional<RunRecorder> recorder_;

    // The sinks: the report's writer, the picture's layers and the page
    // beside it, the limit check, the store, and the leaves that layer depth
    // gave no row. `report_` takes what every run reports;
    // `reportAndLeaves_` passes the reported runs' rows to the leaves too.
    std::unique_ptr<ReportWriter> writer_;
    std::optional<HierarchyLayers> layers_;
    std::optional<RunPage> page_;
    std::optional<LimitCheck> limitCheck_;
    SarifAutomation sarifAutomation_;
    std::optional<SarifLog> sarif_;
    std::optional<LeavesWithoutDepth> leavesWithoutDepth_;
    // Its finding, made beside the runs after layer depth's.
    std::future<std::vector<NodeIndex>> leavesFound_;
    FanOutSink report_;
    FanOutSink reportAndLeaves_;
};

} // namespace qddash
