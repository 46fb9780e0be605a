/*
 * Compares two runs' result rows in passes: the earlier rows are registered with a SubjectPairing,
 * each later row is given a partner or none, and the partners then decide between added, unchanged
 * and changed. Earlier rows still unpaired at the end are reported as removed. The pairing answers
 * with positions in `before`, so its rows have to be registered in that vector's order.
 */
#include "dashboard/store/RunDiff.hpp"

#include "dashboard/pairing/SubjectPairing.hpp"

namespace qddash {

RunDifference diffResults(const std::vector<StoredResult>& before, const std::vector<StoredResult>& after,
                          const GivenUuids& givenBefore, const GivenUuids& givenAfter)
{
    SubjectPairing pairing;
    for (const StoredResult& row : before) {
        pairing.addEarlier(subjectOf(row.metric, row.artifacts, row.forIds, givenBefore));
    }
    // Each row's partner: its subject's, else for a chain the one it grew
    // from or shrank to.
    std::vector<std::optional<std::size_t>> partners(after.size());
    std::vector<std::size_t> chainRows;
    std::vector<std::string> chains;
    for (std::size_t i = 0; i < after.size(); ++i) {
        RowSubject subject = subjectOf(after[i].metric, after[i].artifacts, after[i].forIds, givenAfter);
        partners[i] = pairing.pairLater(subject);
        // A chain with no partner under its own subject is set aside until every later row has
        // been looked up by subject.
        if (!partners[i] && subject.isChain) {
            chainRows.push_back(i);
            chains.push_back(std::move(subject.key));
        }
    }
    const std::vector<std::optional<std::size_t>> grown = pairing.pairChains(chains);
    for (std::size_t i = 0; i < chainRows.size(); ++i) {
        // grown[i] answers chains[i], and chainRows leads back to the row: with chainRows {1, 4},
        // grown[1] becomes the partner of row 4.
        partners[chainRows[i]] = grown[i];
    }
    RunDifference difference;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const StoredResult& row = after[i];
        const std::optional<std::size_t> earlier = partners[i];
        if (!earlier) {
            ++difference.summary.added;
            difference.changes.push_back(
                RunChange {row.metric, row.artifacts, row.forIds, std::nullopt, row.value, {}});
            continue;
        }
        const StoredResult& old = before[*earlier];
        // A row with an equal value but other artifacts still counts as changed.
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
        // Asked only after pairChains(), or a chain that grew would be listed as removed too.
        if (!pairing.isPaired(i)) {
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
    // Counts are unsigned, so the smaller is taken from the larger and the sign written by hand: 5
    // to 3 gives "-2", not a wrapped number.
    return *to > *from ? "+" + std::to_string(*to - *from) : "-" + std::to_string(*from - *to);
}

} // namespace qddash
