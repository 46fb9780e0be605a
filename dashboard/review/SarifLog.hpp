#pragma once

#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace qddash {

// A run's violations as a SARIF 2.1.0 log for code review: one rule per
// metric that ran (its description from the documentation), one result per
// violation (level error where it fails the gate, note where it is kept
// from the baseline) placed at its file and at its artifact's address, with
// a fingerprint that stays the same across runs for the same subject; the
// runs that raised as the tool's notifications. Takes the run's errors as
// a sink; results pass by.
class SarifLog : public ReportSink {
public:
    SarifLog(const ModelGraph& graph, std::string modelPath, std::vector<std::string> metrics);

    void addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;

    // The log of `violations`; `againstBaseline` when they were classed.
    void write(std::ostream& out, const std::vector<Violation>& violations, bool againstBaseline) const;

    // `path` as a SARIF artifact location's URI: percent-escaped, an
    // absolute path as a file:// URI.
    static std::string uriOf(const std::string& path);

private:
    struct RunError {
        std::string metric;
        std::vector<NodeIndex> forArtifacts;
        std::string message;
    };

    const ModelGraph& graph_;
    std::string modelPath_;
    std::vector<std::string> metrics_;
    std::vector<RunError> errors_;
};

} // namespace qddash
