#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qddash {

// How a violation compares with the baseline run: `fresh` (written "new")
// was within its limit or absent there, `worse` was above and is higher now,
// `kept` was above and is not higher. Without a baseline it is unclassified.
enum class ViolationClass { unclassified, fresh, worse, kept };

// The limit a violation broke: the metric's maximum, or the most its value
// may rise over the baseline.
enum class LimitRule { max, increase };

// A result above its metric's limit, with the row it came from.
struct Violation {
    std::string metric;
    ResultValue value;
    std::vector<NodeIndex> artifacts;
    std::vector<NodeIndex> forArtifacts;
    // For LimitRule::increase the baseline's value plus the allowed rise.
    std::uint64_t limit = 0;
    ViolationClass violationClass = ViolationClass::unclassified;
    LimitRule rule = LimitRule::max;
    // The subject's value in the baseline run, when it had one.
    std::optional<ResultValue> baseline;
};

// Whether a violation of class `c` fails the gate: all but the kept ones.
inline bool isFailing(ViolationClass c)
{
    return c != ViolationClass::kept;
}

// "new", "worse", "kept", or "" for an unclassified one.
std::string_view classText(ViolationClass c);
// The class that classText() writes as `text`; unclassified for another.
ViolationClass classFromText(std::string_view text);

std::string_view ruleText(LimitRule rule);
LimitRule ruleFromText(std::string_view text);

} // namespace qddash
