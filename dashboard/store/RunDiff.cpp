/*
 * Matches the rows of two runs by subject key and sorts each into added, changed, unchanged or
 * removed; a separate helper writes the signed difference of two counts.
 */
#include "dashboard/store/RunDiff.hpp"

namespace qddash {

RunDifference diffResults(const std::vector<StoredResult>& before, const std::vector<StoredResult>& after)
{
    SubjectPairing pairing;
    // Every earlier row must be registered before the first pairLater(), and in this order, since
    // the index that call returns is used on `before`.
    for (const StoredResult& row : before) {
        pairing.addEarlier(subjectKey(row.metric, row.artifacts, row.forIds));
    }
    // Marks the earlier rows that found a partner; those still false at the end are the removed
    // ones.
    std::vector<bool> paired(before.size(), false);
    RunDifference difference;
    for (const StoredResult& row : after) {
        const std::optional<std::size_t> earlier = pairing.pairLater(subjectKey(row.metric, row.artifacts, row.forIds));
        if (!earlier) {
            ++difference.summary.added;
            difference.changes.push_back(
                RunChange {row.metric, row.artifacts, row.forIds, std::nullopt, row.value, {}});
            continue;
        }
        paired[*earlier] = true;
        const StoredResult& old = before[*earlier];
        // A pair can share its key and still differ in artifacts, so equal values alone do not
        // make it unchanged.
        if (old.value == row.value && old.artifacts == row.artifacts) {
            ++difference.summary.unchanged;
            continue;
        }
        ++difference.summary.changed;
        difference.changes.push_back(
            RunChange {row.metric, row.artifacts, row.forIds, old.value, row.value,
                       old.artifacts == row.artifacts ? std::nullopt : std::optional<IdList>(old.artifacts)});
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!paired[i]) {
            ++difference.summary.removed;
            difference.changes.push_back(
                RunChange {before[i].metric, before[i].artifacts, before[i].forIds, before[i].value, std::nullopt, {}});
        }
    }
    return difference;
}

std::optional<std::string> deltaText(const std::optional<ResultValue>& before, const std::optional<ResultValue>& after)
{
    const auto* from = before ? std::get_if<std::uint64_t>(&*before) : nullptr;
    const auto* to = after ? std::get_if<std::uint64_t>(&*after) : nullptr;
    if (from == nullptr || to == nullptr) {
        return std::nullopt;
    }
    if (*to == *from) {
        return "0";
    }
    // The counts are unsigned, so the smaller is taken from the larger and the sign written apart:
    // 3 to 5 gives "+2", 5 to 3 gives "-2".
    return *to > *from ? "+" + std::to_string(*to - *from) : "-" + std::to_string(*from - *to);
}

} // namespace qddash
