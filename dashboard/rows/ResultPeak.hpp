#pragma once

#include "dashboard/rows/ResultValue.hpp"

#include <algorithm>
#include <cstdint>
#include <variant>
#include <vector>

namespace qddash {

// The count a result's value is measured by, against a limit, a baseline
// or the other results: the count itself, or a list's greatest (0 for an
// empty list).
inline std::uint64_t peakOf(const ResultValue& value)
{
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        return *count;
    }
    const auto& list = std::get<std::vector<std::uint64_t>>(value);
    return list.empty() ? 0 : *std::max_element(list.begin(), list.end());
}

// Whether `value` is above `limit`: a count, or one of a list's counts.
inline bool isAbove(const ResultValue& value, std::uint64_t limit)
{
    return peakOf(value) > limit;
}

} // namespace qddash
