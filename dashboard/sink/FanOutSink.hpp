#pragma once

#include "dashboard/sink/ReportSink.hpp"

#include <vector>

namespace qddash {

// Passes every row on to each of its sinks, in the order they were added.
class FanOutSink : public ReportSink {
public:
    FanOutSink() = default;

    void add(ReportSink& sink) { sinks_.push_back(&sink); }

    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;
    void takeRows(const RowBuffer& rows) override;

private:
    std::vector<ReportSink*> sinks_;
};

} // namespace qddash
