#include "dashboard/run/TeeSink.hpp"

namespace qddash {

TeeSink::TeeSink(ReportSink& first, ReportSink& second) : first_(first), second_(second)
{
}

void TeeSink::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts)
{
    first_.addResult(metric, value, artifacts);
    second_.addResult(metric, value, artifacts);
}

void TeeSink::addError(const std::string& metric, const std::vector<NodeIndex>& artifacts, const std::string& message)
{
    first_.addError(metric, artifacts, message);
    second_.addError(metric, artifacts, message);
}

} // namespace qddash
