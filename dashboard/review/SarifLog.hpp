#pragma once

#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/review/SarifLocator.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qddash {

// Which analysis a log is, for a review system to tell two analyses of one
// repository apart: SARIF's automationDetails, its id ("category/instance")
// and what else the review system asks to be told.
struct SarifAutomation {
    std::string id;
    std::vector<std::pair<std::string, std::string>> properties;
};

// A run's violations as a SARIF 2.1.0 log for code review: one rule per
// metric that ran (its descriptions and help from the documentation), one
// result per violation (level error where it fails the gate, note where it
// is kept from the baseline) that names its artifact, value, limit and class,
// placed at a file and line (SarifLocator) and at its artifact's address,
// with a fingerprint that stays the same across runs for the same subject;
// the runs that raised as the tool's notifications. Takes the run's errors
// as a sink; results pass by.
class SarifLog : public ReportSink {
public:
    // `modelFile` is the model description's path, none for standard input.
    SarifLog(const ModelGraph& graph, const std::optional<std::string>& modelFile, std::vector<std::string> metrics,
             SarifAutomation automation);

    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;

    // The run gated against, named in the run's properties, and its
    // violations that are none now, each a result whose baselineState is
    // "absent".
    void setGate(const BaselineRun& baseline, std::vector<BaselineViolation> fixed);

    // The log of `violations`; `againstBaseline` when they were classed.
    void write(std::ostream& out, const std::vector<Violation>& violations, bool againstBaseline) const;

private:
    struct RunError {
        std::string metric;
        std::vector<NodeIndex> forArtifacts;
        std::string message;
    };

    const ModelGraph& graph_;
    SarifLocator locator_;
    std::vector<std::string> metrics_;
    SarifAutomation automation_;
    std::vector<RunError> errors_;
    std::optional<BaselineRun> baseline_;
    std::vector<BaselineViolation> fixed_;
};

} // namespace qddash
