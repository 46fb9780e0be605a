/*
 * Routes one metric's rows by two choices fixed at construction, whether results are reported and
 * whether a picture takes them, so that rows arriving singly or as a whole buffer reach the same
 * sinks.
 */
#include "dashboard/session/RunSink.hpp"

#include "dashboard/sink/RowBuffer.hpp"

namespace qddash {

RunSink::RunSink(ReportSink& report, ReportSink* picture, const MetricHandle& metric, Run run)
    : report_(report), picture_(metric.getTraits().drawsPicture ? picture : nullptr), reported_(run == Run::Reported)
{
}

void RunSink::addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                        const std::vector<NodeIndex>& forArtifacts)
{
    if (reported_) {
        report_.addResult(metric, value, artifacts, forArtifacts);
    }
    if (picture_ != nullptr) {
        picture_->addResult(metric, value, artifacts, forArtifacts);
    }
}

void RunSink::addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                       const std::string& message)
{
    report_.addError(metric, forArtifacts, message);
}

void RunSink::takeRows(const RowBuffer& rows)
{
    if (reported_) {
        report_.takeRows(rows);
    } else {
        // Handing the buffer on whole would give the report the results too, so only its errors
        // are replayed.
        rows.replay(report_, RowBuffer::Rows::Errors);
    }
    if (picture_ != nullptr) {
        // The picture gets results only, as it does when rows come singly.
        rows.replay(*picture_, RowBuffer::Rows::Results);
    }
}

} // namespace qddash
