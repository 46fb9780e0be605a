#pragma once

#include "dashboard/limits/Baseline.hpp"
#include "dashboard/limits/Limits.hpp"
#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace qddash {

// Takes the rows of the runs and keeps each result above its metric's
// limit, each value measured by its peak (peakOf): a list value is above the
// limit when one of its counts is, and it rose when its largest count did.
//
// With a baseline each violation is classed against the subject's row
// there: new (not a violation that the baseline run recorded, or absent
// there), worse (one, and higher now) or kept (one, not higher); a result
// that rose by more than its metric's increase limit is a violation even
// under its maximum; and the baseline's violations whose subject is gone or
// within its limit now are fixed. So a limit tightened makes the results
// between the two limits new: the change that tightened it made them.
class LimitCheck : public ReportSink {
public:
    // `graph` gives the artifacts by which rows pair with `baseline`'s; both
    // outlive the check. Without a baseline the graph is not needed.
    LimitCheck(const Limits& limits, const ModelGraph* graph = nullptr, Baseline* baseline = nullptr);

    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;
    void takeRows(const RowBuffer& rows) override;
    // Once every row is in: pairs the chains that grew or shrank, and
    // takes the fixed ones from the baseline.
    void finish();

    // In the order the results came.
    const std::vector<Violation>& getViolations() const { return violations_; }
    // Those that fail the gate: all but the kept ones.
    std::size_t getFailingCount() const;
    // After finish(), in the baseline's order.
    const std::vector<BaselineViolation>& getFixed() const { return fixed_; }

private:
    // A chain without a partner of its own, judged in finish(): its row,
    // and where its violation goes among the others.
    struct Waiting {
        std::size_t position;
        std::string metric;
        ResultValue value;
        std::vector<NodeIndex> artifacts;
        std::vector<NodeIndex> forArtifacts;
        std::string chain;
    };

    // The violation of a row whose baseline row is `before`, if it is one.
    std::optional<Violation> judge(const std::string& metric, const ResultValue& value,
                                   const std::optional<Baseline::Row>& before);
    // Whether a metric has a limit of either kind, as looked up at its first
    // row.
    struct MetricLimits {
        bool known = false;
        bool limited = false;
    };

    const MetricLimits& limitsOf(const MetricHandle& metric);

    const Limits& limits_;
    const ModelGraph* graph_;
    Baseline* baseline_;
    std::vector<Violation> violations_;
    std::vector<Waiting> waiting_;
    std::vector<BaselineViolation> fixed_;
    // By handle number.
    std::vector<MetricLimits> metricLimits_;
};

} // namespace qddash
