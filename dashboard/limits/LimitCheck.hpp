#pragma once

#include "dashboard/limits/Limits.hpp"
#include "dashboard/limits/Violation.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <vector>

namespace qddash {

// Takes the rows of the runs and keeps each result above its metric's
// limit. A list value is above the limit when one of its counts is.
class LimitCheck : public ReportSink {
public:
    explicit LimitCheck(const Limits& limits);

    void addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;

    // Whether `value` is above `limit`: a count, or one of a list's counts.
    static bool isAbove(const ResultValue& value, std::uint64_t limit);

    // In the order the results came.
    const std::vector<Violation>& getViolations() const { return violations_; }

private:
    const Limits& limits_;
    std::vector<Violation> violations_;
};

} // namespace qddash
