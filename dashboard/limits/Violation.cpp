#include "dashboard/limits/Violation.hpp"

namespace qddash {

std::string_view classText(ViolationClass c)
{
    switch (c) {
    case ViolationClass::fresh:
        return "new";
    case ViolationClass::worse:
        return "worse";
    case ViolationClass::kept:
        return "kept";
    case ViolationClass::unclassified:
        break;
    }
    return "";
}

ViolationClass classFromText(std::string_view text)
{
    for (const ViolationClass c : {ViolationClass::fresh, ViolationClass::worse, ViolationClass::kept}) {
        if (classText(c) == text) {
            return c;
        }
    }
    return ViolationClass::unclassified;
}

std::string_view ruleText(LimitRule rule)
{
    return rule == LimitRule::increase ? "increase" : "max";
}

LimitRule ruleFromText(std::string_view text)
{
    return text == "increase" ? LimitRule::increase : LimitRule::max;
}

} // namespace qddash
