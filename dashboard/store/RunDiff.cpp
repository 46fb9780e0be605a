#include "dashboard/store/RunDiff.hpp"

#include "dashboard/store/StoredText.hpp"

#include <deque>
#include <map>
#include <tuple>

namespace qddash {

namespace {

using RowKey = std::tuple<std::string, std::string, std::string>;

RowKey keyOf(const StoredResult& row)
{
    return {row.metric, idsColumn(row.artifacts), idsColumn(row.forIds)};
}

} // namespace

std::vector<RunChange> diffResults(const std::vector<StoredResult>& before, const std::vector<StoredResult>& after)
{
    // Each key's rows of `before` still unmatched, first first.
    std::map<RowKey, std::deque<std::size_t>> waiting;
    for (std::size_t i = 0; i < before.size(); ++i) {
        waiting[keyOf(before[i])].push_back(i);
    }
    std::vector<bool> matched(before.size(), false);
    std::vector<RunChange> changes;
    for (const StoredResult& row : after) {
        const auto found = waiting.find(keyOf(row));
        if (found == waiting.end() || found->second.empty()) {
            changes.push_back(RunChange {row.metric, row.artifacts, row.forIds, std::nullopt, row.value});
            continue;
        }
        const std::size_t earlier = found->second.front();
        found->second.pop_front();
        matched[earlier] = true;
        if (before[earlier].value != row.value) {
            changes.push_back(RunChange {row.metric, row.artifacts, row.forIds, before[earlier].value, row.value});
        }
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!matched[i]) {
            changes.push_back(
                RunChange {before[i].metric, before[i].artifacts, before[i].forIds, before[i].value, std::nullopt});
        }
    }
    return changes;
}

} // namespace qddash
