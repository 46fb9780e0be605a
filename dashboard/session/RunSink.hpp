#pragma once

#include "dashboard/sink/ReportSink.hpp"

#include <string>
#include <vector>

namespace qddash {

// Passes a run's rows on: results to the report (unless the run is made for
// the picture alone) and, when a picture is drawn, the hierarchy metrics'
// results to it; errors always to the report.
class RunSink : public ReportSink {
public:
    enum class Run {
        // Its results are reported.
        Reported,
        // It is made for the picture alone: only its errors are reported.
        ForPictureOnly,
    };

    // `picture` is null when none is drawn.
    RunSink(ReportSink& report, ReportSink* picture, Run run);

    void addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;
    void takeRows(const RowBuffer& rows) override;

private:
    ReportSink& report_;
    ReportSink* picture_;
    Run run_;
};

} // namespace qddash
