/*
 * Repeats each call on the added sinks, one after the other on the caller's thread; an exception
 * from one keeps the row from those after it. The sinks are held by pointer and must outlive the
 * calls.
 */
#include "dashboard/sink/FanOutSink.hpp"

namespace qddash {

void FanOutSink::addResult(const MetricHandle& metric, const ResultValue& value,
                           const std::vector<NodeIndex>& artifacts, const std::vector<NodeIndex>& forArtifacts)
{
    for (ReportSink* sink : sinks_) {
        sink->addResult(metric, value, artifacts, forArtifacts);
    }
}

void FanOutSink::addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                          const std::string& message)
{
    for (ReportSink* sink : sinks_) {
        sink->addError(metric, forArtifacts, message);
    }
}

void FanOutSink::takeRows(const RowBuffer& rows)
{
    for (ReportSink* sink : sinks_) {
        sink->takeRows(rows);
    }
}

} // namespace qddash
