/*
 * Keeps a queue of unpaired earlier rows for each subject key, linked through next_ by row index,
 * and hands rows out from its front. Both pairLater() and pairChains() go through take(), so no
 * earlier row is paired twice. pairChains() gives away what is left, so run too early it could
 * take a row that an exact match still needs.
 */
#include "dashboard/pairing/SubjectPairing.hpp"

#include <map>
#include <string_view>

namespace qddash {

namespace {

// Where a key's uuids begin, after the metric's length and name.
std::size_t uuidsStart(std::string_view key)
{
    // Only the first colon ends the length, so the name may hold others: in "3:a:b" the name
    // starts at 2 and the uuids at 1 + 1 + 3 = 5.
    const std::size_t colon = key.find(':');
    return colon + 1 + std::stoul(std::string(key.substr(0, colon)));
}

constexpr std::size_t uuidWidth = 1 + sizeof(alm::Uuid::Bytes);

} // namespace

void SubjectPairing::addEarlier(const RowSubject& subject)
{
    const std::size_t row = next_.size();
    next_.push_back(none);
    paired_.push_back(false);
    const auto [found, added] = waiting_.try_emplace(subject.key, Waiting {row, row, subject.isChain});
    if (!added) {
        // take() moves only `first`, so in a drained queue `last` names a row already paired, and
        // the queue has to start afresh.
        if (found->second.first == none) {
            found->second.first = row;
        } else {
            next_[found->second.last] = row;
        }
        found->second.last = row;
    }
}

std::optional<std::size_t> SubjectPairing::take(Waiting& waiting)
{
    if (waiting.first == none) {
        return std::nullopt;
    }
    const std::size_t earlier = waiting.first;
    waiting.first = next_[earlier];
    paired_[earlier] = true;
    return earlier;
}

std::optional<std::size_t> SubjectPairing::pairLater(const RowSubject& subject)
{
    const auto found = waiting_.find(subject.key);
    return found == waiting_.end() ? std::nullopt : take(found->second);
}

std::vector<std::optional<std::size_t>> SubjectPairing::pairChains(const std::vector<std::string>& chains)
{
    std::vector<std::optional<std::size_t>> partners(chains.size());
    if (chains.empty()) {
        return partners;
    }
    // The earlier chains still unpaired, in key order, so that the chains
    // that extend one follow it.
    std::map<std::string_view, Waiting*> open;
    for (auto& [key, waiting] : waiting_) {
        if (waiting.isChain && waiting.first != none) {
            open.emplace(key, &waiting);
        }
    }
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const std::string_view chain = chains[i];
        const std::size_t start = uuidsStart(chain);
        // The longest earlier chain that this one extends.
        for (std::size_t end = chain.size() - uuidWidth; end > start && !partners[i]; end -= uuidWidth) {
            // A chain of three uuids tries its first two, then its first alone. A drained entry
            // stays in `open`; take() gives none for it and the search goes on to the next shorter
            // one.
            const auto found = open.find(chain.substr(0, end));
            if (found != open.end()) {
                partners[i] = take(*found->second);
            }
        }
        if (partners[i]) {
            continue;
        }
        // Else the first earlier chain that extends this one.
        Waiting* first = nullptr;
        for (auto it = open.upper_bound(chain); it != open.end() && it->first.substr(0, chain.size()) == chain; ++it) {
            // Key order says nothing of row order, so the lowest row index decides.
            if (it->second->first != none && (first == nullptr || it->second->first < first->first)) {
                first = it->second;
            }
        }
        if (first != nullptr) {
            partners[i] = take(*first);
        }
    }
    return partners;
}

} // namespace qddash
