#pragma once

#include "dashboard/sink/ReportSink.hpp"

#include <string>
#include <vector>

namespace qddash {

// Passes one metric's run's rows on, where the run is decided once: results
// to the report (unless the run is made for the picture alone) and, when a
// picture is drawn and the metric draws it, to the picture; errors always to
// the report.
class RunSink : public ReportSink {
public:
    enum class Run {
        // Its results are reported.
        Reported,
        // It is made for the picture alone: only its errors are reported.
        ForPictureOnly,
    };

    // The sink of `metric`'s run; `picture` is null when none is drawn.
    RunSink(ReportSink& report, ReportSink* picture, const MetricHandle& metric, Run run);

    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;
    void takeRows(const RowBuffer& rows) override;

private:
    ReportSink& report_;
    // Null where the run's results do not go to the picture.
    ReportSink* picture_;
    bool reported_;
};

} // namespace qddash
