#pragma once

#include "dashboard/pairing/RowSubject.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qddash {

// Pairs the rows of a later run with those of an earlier one by their
// subject (RowSubject): rows of the same subject pair in order, the first
// with the first. A chain that finds no partner of its own pairs, once
// every later row has been offered, with an unpaired earlier chain that it
// extends at its end or that extends it (pairChains()).
class SubjectPairing {
public:
    // The earlier run's next row, whose index is the number of rows added
    // before it.
    void addEarlier(const RowSubject& subject);
    // The index of the earlier row of the same subject that the later run's
    // next row of `subject` pairs with; none when every earlier row of that
    // subject is paired.
    std::optional<std::size_t> pairLater(const RowSubject& subject);
    // For each of `chains` (the keys of later chains that pairLater() left
    // without a partner, in order) the earlier chain it pairs with: the one
    // it extends, else the first that extends it; none where there is none.
    std::vector<std::optional<std::size_t>> pairChains(const std::vector<std::string>& chains);
    // Whether earlier row `row` has been paired.
    bool isPaired(std::size_t row) const { return paired_[row]; }
    std::size_t getEarlierCount() const { return paired_.size(); }

private:
    static constexpr std::size_t none = SIZE_MAX;
    // Each subject's first and last unpaired earlier row; the rows of one
    // subject are chained through next_, as most subjects have one row.
    struct Waiting {
        std::size_t first;
        std::size_t last;
        bool isChain;
    };
    std::optional<std::size_t> take(Waiting& waiting);

    std::unordered_map<std::string, Waiting> waiting_;
    std::vector<std::size_t> next_;
    std::vector<bool> paired_;
};

} // namespace qddash
