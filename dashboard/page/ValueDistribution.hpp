#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>

namespace qddash {

// How many results of one metric have each value, for the page's chart: at
// most `maxBars` bars, one per value while the values are that few, else
// of equal ranges from the least value to the greatest.
class ValueDistribution {
public:
    static constexpr std::size_t maxBars = 24;

    void add(std::uint64_t value) { ++counts_[value]; }
    std::size_t getValueCount() const { return counts_.size(); }

    // {"min": N, "max": N, "bars": [[low, high, count], ...]}; min and max
    // are null without values.
    void write(std::ostream& out) const;

private:
    std::map<std::uint64_t, std::uint64_t> counts_;
};

} // namespace qddash
