#include "dashboard/session/RunSink.hpp"

#include "dashboard/catalog/MetricCatalog.hpp"

namespace qddash {

RunSink::RunSink(ReportSink& report, ReportSink* picture, Run run) : report_(report), picture_(picture), run_(run)
{
}

void RunSink::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                        const std::vector<NodeIndex>& forArtifacts)
{
    if (run_ == Run::reported) {
        report_.addResult(metric, value, artifacts, forArtifacts);
    }
    if (picture_ != nullptr && isHierarchyMetric(metric)) {
        picture_->addResult(metric, value, artifacts, forArtifacts);
    }
}

void RunSink::addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                       const std::string& message)
{
    report_.addError(metric, forArtifacts, message);
}

} // namespace qddash
