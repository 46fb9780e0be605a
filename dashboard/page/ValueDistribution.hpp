#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>

namespace qddash {

// How many results of one metric have each value, for the page's chart: at
// most `maxBars` bars, one per value while the values are that few, else
// of equal ranges from the least value to the greatest (and one more where
// a range is split at the limit).
class ValueDistribution {
public:
    static constexpr std::size_t maxBars = 24;

    void add(std::uint64_t value) { ++counts_[value]; }
    std::size_t getValueCount() const { return counts_.size(); }

    // {"min": N, "max": N, "bars": [[low, high, count], ...]}; min and max
    // are null without values. A range that holds `limit` and values above
    // it ends at `limit`, the rest of it a bar of its own, so that no bar
    // mixes values within the limit and above it.
    void write(std::ostream& out, std::optional<std::uint64_t> limit = std::nullopt) const;

private:
    std::map<std::uint64_t, std::uint64_t> counts_;
};

} // namespace qddash
