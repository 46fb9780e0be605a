/*
 * Turns violation classes and limit rules into words and back, and names a baseline run for
 * messages.
 */
#include "dashboard/limits/Violation.hpp"

namespace qddash {

std::string_view classText(ViolationClass c)
{
    switch (c) {
    case ViolationClass::Fresh:
        return "new";
    case ViolationClass::Worse:
        return "worse";
    case ViolationClass::Kept:
        return "kept";
    case ViolationClass::Unclassified:
        break;
    }
    return "";
}

ViolationClass classFromText(std::string_view text)
{
    // Compares with classText()'s own words, so the two directions cannot drift apart; "" and
    // unknown words fall through to unclassified.
    for (const ViolationClass c : {ViolationClass::Fresh, ViolationClass::Worse, ViolationClass::Kept}) {
        if (classText(c) == text) {
            return c;
        }
    }
    return ViolationClass::Unclassified;
}

std::string baselineRunText(const BaselineRun& run)
{
    return "run " + std::to_string(run.id) + " (" + (run.label.empty() ? "" : run.label + ", ") + run.time + ")";
}

std::string_view ruleText(LimitRule rule)
{
    return rule == LimitRule::Increase ? "increase" : "max";
}

LimitRule ruleFromText(std::string_view text)
{
    // Any other text, even an empty one, reads as a maximum.
    return text == "increase" ? LimitRule::Increase : LimitRule::Max;
}

} // namespace qddash
