#pragma once

#include "dashboard/limits/Baseline.hpp"
#include "dashboard/limits/Limits.hpp"
#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <vector>

namespace qddash {

// Takes the rows of the runs and keeps each result above its metric's
// limit. A list value is above the limit when one of its counts is, and it
// rose when its largest count did.
//
// With a baseline each violation is classed against the subject's row
// there: new (within its limit or absent), worse (above and higher now) or
// kept (above, not higher); and a result that rose by more than its
// metric's increase limit is a violation even under its maximum.
class LimitCheck : public ReportSink {
public:
    // `graph` names the artifacts by which rows pair with `baseline`'s; both
    // outlive the check. Without a baseline the graph is not needed.
    LimitCheck(const Limits& limits, const ModelGraph* graph = nullptr, Baseline* baseline = nullptr);

    void addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;
    void takeRows(const RowBuffer& rows) override;

    // Whether `value` is above `limit`: a count, or one of a list's counts.
    static bool isAbove(const ResultValue& value, std::uint64_t limit);
    // The count a value is measured by: the count, or a list's largest.
    static std::uint64_t peakOf(const ResultValue& value);

    // In the order the results came.
    const std::vector<Violation>& getViolations() const { return violations_; }
    // Those that fail the gate: all but the kept ones.
    std::size_t getFailingCount() const;

private:
    const Limits& limits_;
    const ModelGraph* graph_;
    Baseline* baseline_;
    std::vector<Violation> violations_;
};

} // namespace qddash
