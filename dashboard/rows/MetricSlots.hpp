#pragma once

#include "dashboard/rows/MetricHandle.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace qddash {

// The metrics a sink has had rows of, numbered from 0 in the order of their
// first rows, so that a sink that lays its rows out by metric finds a row's
// place by its handle's number, not by its id's text.
class MetricSlots {
public:
    // The slot of `metric`, and whether this is its first row.
    std::pair<std::uint32_t, bool> slotOf(const MetricHandle& metric)
    {
        const std::size_t number = metric.getNumber();
        if (number >= slotByNumber_.size()) {
            slotByNumber_.resize(number + 1, none);
        }
        std::uint32_t& slot = slotByNumber_[number];
        const bool added = slot == none;
        if (added) {
            slot = count_++;
        }
        return {slot, added};
    }

private:
    static constexpr std::uint32_t none = UINT32_MAX;

    std::vector<std::uint32_t> slotByNumber_;
    std::uint32_t count_ = 0;
};

} // namespace qddash
