#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/pairing/RowSubject.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qddash {

// How a violation compares with the baseline run: `Fresh` (written "new")
// was within its limit or absent there, `Worse` was above and is higher now,
// `Kept` was above and is not higher. Without a baseline it is unclassified.
enum class ViolationClass { Unclassified, Fresh, Worse, Kept };

// The limit a violation broke: the metric's maximum, or the most its value
// may rise over the baseline.
enum class LimitRule { Max, Increase };

// A result above its metric's limit, with the row it came from.
struct Violation {
    std::string metric;
    ResultValue value;
    std::vector<NodeIndex> artifacts;
    std::vector<NodeIndex> forArtifacts;
    // For LimitRule::Increase the baseline's value plus the allowed rise.
    std::uint64_t limit = 0;
    ViolationClass violationClass = ViolationClass::Unclassified;
    LimitRule rule = LimitRule::Max;
    // The subject's value in the baseline run, when it had one.
    std::optional<ResultValue> baseline;
};

// A violation of a maximum that the baseline run recorded, named by the
// baseline's ids: the gate's debt, fixed once its subject is gone or
// within its limit.
struct BaselineViolation {
    std::string metric;
    IdList artifacts;
    IdList forIds;
    // Its value in the baseline, and the limit it broke there.
    ResultValue baseline;
    std::uint64_t limit = 0;
    // Its subject's key (RowSubject), by the baseline's uuids.
    std::string subject;
};

// The stored run a gate compared with, as messages name it.
struct BaselineRun {
    std::int64_t id = 0;
    std::string label;
    std::string time;
};

// "run N (LABEL, TIME)", the label left out when empty.
std::string baselineRunText(const BaselineRun& run);

// Whether a violation of class `c` fails the gate: all but the kept ones.
inline bool isFailing(ViolationClass c)
{
    return c != ViolationClass::Kept;
}

// "new", "worse", "kept", or "" for an unclassified one.
std::string_view classText(ViolationClass c);
// The class that classText() writes as `text`; unclassified for another.
ViolationClass classFromText(std::string_view text);

std::string_view ruleText(LimitRule rule);
LimitRule ruleFromText(std::string_view text);

} // namespace qddash
