/*
 * Hands each row to both sinks in turn, holding them by reference, so both must outlive it.
 */
#include "dashboard/run/TeeSink.hpp"

namespace qddash {

TeeSink::TeeSink(ReportSink& first, ReportSink& second) : first_(first), second_(second)
{
}

void TeeSink::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                        const std::vector<NodeIndex>& forArtifacts)
{
    // Both get the same row unchanged. If the first sink throws, the second does not get that row.
    first_.addResult(metric, value, artifacts, forArtifacts);
    second_.addResult(metric, value, artifacts, forArtifacts);
}

void TeeSink::addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                       const std::string& message)
{
    first_.addError(metric, forArtifacts, message);
    second_.addError(metric, forArtifacts, message);
}

} // namespace qddash
