/*
 * Maps addresses to numbers by probing from a hashed slot, one slot at a time, until the key or a
 * free slot turns up. The slot count stays a power of two, which the mask and the shift rely on,
 * and at least half of the slots stay free, so every probe ends.
 */
#include "metric/ItemIndex.hpp"

#include <utility>

namespace metric {
namespace {

// At most half of the slots are used, so that probe runs stay short.
std::size_t slotsFor(std::size_t entries)
{
    std::size_t slots = 16;
    while (slots < 2 * entries) {
        slots *= 2;
    }
    return slots;
}

} // namespace

ItemIndex::ItemIndex(std::size_t expected)
{
    rehash(slotsFor(expected));
}

std::uint32_t ItemIndex::insert(const void* key, std::uint32_t number)
{
    // Checked before the key is looked up, so inserting a known key can also grow the table.
    if (2 * (size_ + 1) > slots_.size()) {
        rehash(2 * slots_.size());
    }
    for (std::size_t s = slotOf(key);; s = (s + 1) & mask_) {
        if (slots_[s].key == key) {
            return slots_[s].number;
        }
        if (slots_[s].key == nullptr) {
            slots_[s] = Slot {key, number};
            ++size_;
            return number;
        }
    }
}

void ItemIndex::rehash(std::size_t slots)
{
    std::vector<Slot> old(slots);
    old.swap(slots_);
    mask_ = slots - 1;
    shift_ = 64;
    // Leaves 64 minus log2(slots): 16 slots give 60, so the top four bits pick slot 0 to 15.
    for (std::size_t s = slots; s > 1; s /= 2) {
        --shift_;
    }
    for (const Slot& slot : old) {
        if (slot.key != nullptr) {
            for (std::size_t s = slotOf(slot.key);; s = (s + 1) & mask_) {
                if (slots_[s].key == nullptr) {
                    slots_[s] = slot;
                    break;
                }
            }
        }
    }
}

} // namespace metric
