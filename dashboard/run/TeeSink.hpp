#pragma once

#include "dashboard/run/ReportSink.hpp"

#include <string>
#include <vector>

namespace qddash {

// Passes every row to two sinks, `first` before `second`: a report on the
// standard output and a page of the same run.
class TeeSink : public ReportSink {
public:
    TeeSink(ReportSink& first, ReportSink& second);

    void addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;

private:
    ReportSink& first_;
    ReportSink& second_;
};

} // namespace qddash
