/*
 * Routes a run's rows between the report and an optional picture sink.
 */
#include "dashboard/run/RunSink.hpp"

#include "dashboard/report/HierarchyLayers.hpp"

namespace qddash {

RunSink::RunSink(ReportSink& report, ReportSink* picture, bool resultsToReport)
    : report_(report), picture_(picture), resultsToReport_(resultsToReport)
{
}

void RunSink::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts)
{
    if (resultsToReport_) {
        report_.addResult(metric, value, artifacts);
    }
    // The picture takes hierarchy metrics only, whether or not the report takes the result as
    // well.
    if (picture_ != nullptr && HierarchyLayers::isHierarchyMetric(metric)) {
        picture_->addResult(metric, value, artifacts);
    }
}

void RunSink::addError(const std::string& metric, const std::vector<NodeIndex>& artifacts, const std::string& message)
{
    // Errors go to the report even when resultsToReport_ is false, and the picture gets none.
    report_.addError(metric, artifacts, message);
}

} // namespace qddash
