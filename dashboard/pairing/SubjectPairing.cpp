/*
 * Builds a text key for each row and matches rows of two runs that share a key, oldest first.
 * addEarlier() chains the earlier rows of a key, and pairLater() takes them off the front of that
 * chain. waiting_ holds the ends of each chain, next_ the links between.
 */
#include "dashboard/pairing/SubjectPairing.hpp"

namespace qddash {

namespace {

// Each id with its length, so that no id can end the key early.
void appendId(std::string& key, const std::optional<std::string>& id)
{
    if (!id) {
        key += '-';
        return;
    }
    key += std::to_string(id->size());
    key += ':';
    key += *id;
}

} // namespace

std::string subjectKey(const std::string& metric, const IdList& artifacts, const IdList& forIds)
{
    // Metric "ab" run for "x" and an empty artifact, with "y" as first artifact, gives
    // 2:ab|1:x-|1:y.
    std::string key = std::to_string(metric.size()) + ':' + metric + '|';
    for (const std::optional<std::string>& id : forIds) {
        appendId(key, id);
    }
    key += '|';
    if (!artifacts.empty()) {
        appendId(key, artifacts.front());
    }
    return key;
}

void SubjectPairing::addEarlier(std::string key)
{
    const std::size_t row = next_.size();
    next_.push_back(none);
    const auto [found, added] = waiting_.try_emplace(std::move(key), Waiting {row, row});
    if (!added) {
        // A key whose rows are all paired stays in the map with first at none, and its chain
        // starts afresh.
        if (found->second.first == none) {
            found->second.first = row;
        } else {
            next_[found->second.last] = row;
        }
        found->second.last = row;
    }
}

std::optional<std::size_t> SubjectPairing::pairLater(const std::string& key)
{
    const auto found = waiting_.find(key);
    if (found == waiting_.end() || found->second.first == none) {
        return std::nullopt;
    }
    const std::size_t earlier = found->second.first;
    // Rows 0 and 2 of one key have next_[0] = 2, so calls return 0, then 2, then nothing.
    found->second.first = next_[earlier];
    return earlier;
}

} // namespace qddash
