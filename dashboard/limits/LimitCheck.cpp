#include "dashboard/limits/LimitCheck.hpp"

#include <algorithm>

namespace qddash {

LimitCheck::LimitCheck(const Limits& limits) : limits_(limits)
{
}

void LimitCheck::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                           const std::vector<NodeIndex>& forArtifacts)
{
    const std::optional<std::uint64_t> limit = limits_.find(metric);
    if (!limit) {
        return;
    }
    if (isAbove(value, *limit)) {
        Violation v;
        v.metric = metric;
        v.value = value;
        v.artifacts = artifacts;
        v.forArtifacts = forArtifacts;
        v.limit = *limit;
        violations_.push_back(std::move(v));
    }
}

bool LimitCheck::isAbove(const ResultValue& value, std::uint64_t limit)
{
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        return *count > limit;
    }
    const auto& list = std::get<std::vector<std::uint64_t>>(value);
    return std::any_of(list.begin(), list.end(), [&](std::uint64_t v) { return v > limit; });
}

void LimitCheck::addError(const std::string& /*metric*/, const std::vector<NodeIndex>& /*forArtifacts*/,
                          const std::string& /*message*/)
{
}

} // namespace qddash
