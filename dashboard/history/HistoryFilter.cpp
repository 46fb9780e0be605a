/*
 * Decides whether a stored result matches the chosen metrics and artifacts; an empty choice
 * excludes nothing.
 */
#include "dashboard/history/HistoryFilter.hpp"

#include <algorithm>

namespace qddash {

HistoryFilter::HistoryFilter(const std::vector<std::string>& metrics, const std::vector<std::string>& artifacts)
    : metrics_(metrics.begin(), metrics.end()), artifacts_(artifacts.begin(), artifacts.end())
{
}

bool HistoryFilter::keeps(const StoredResult& result) const
{
    if (!metrics_.empty() && metrics_.count(result.metric) == 0) {
        return false;
    }
    if (artifacts_.empty()) {
        return true;
    }
    // An absent id never matches. Otherwise one asked id in either of the result's two lists is
    // enough.
    const auto asked = [this](const std::optional<std::string>& id) { return id && artifacts_.count(*id) != 0; };
    return std::any_of(result.artifacts.begin(), result.artifacts.end(), asked)
        || std::any_of(result.forIds.begin(), result.forIds.end(), asked);
}

} // namespace qddash
