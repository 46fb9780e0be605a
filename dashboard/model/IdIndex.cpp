/*
 * Builds and searches a hash table with linear probing, whose slots hold positions in the caller's
 * list, so a match is confirmed against the id there.
 */
#include "dashboard/model/IdIndex.hpp"

#include <functional>
#include <stdexcept>

namespace qddash {

IdIndex::IdIndex(const std::vector<std::string>& ids, std::size_t count) : ids_(&ids)
{
    if (count > ids.size() || count >= empty) {
        throw std::length_error("IdIndex: more ids than the index can hold");
    }
    // A power of two lets mask_ replace a modulo: 3 ids give 8 slots. At least one slot stays
    // empty, which is what ends each probe.
    std::size_t size = 1;
    while (size < 2 * count) {
        size *= 2;
    }
    slots_.assign(size, empty);
    mask_ = size - 1;
    const std::hash<std::string_view> hash;
    for (std::size_t n = 0; n < count; ++n) {
        std::size_t slot = hash(ids[n]) & mask_;
        while (slots_[slot] != empty) {
            slot = (slot + 1) & mask_;
        }
        slots_[slot] = static_cast<std::uint32_t>(n);
    }
}

std::optional<std::size_t> IdIndex::find(std::string_view id) const
{
    if (slots_.empty()) {
        return std::nullopt;
    }
    for (std::size_t slot = std::hash<std::string_view>()(id) & mask_; slots_[slot] != empty;
         slot = (slot + 1) & mask_) {
        if ((*ids_)[slots_[slot]] == id) {
            return slots_[slot];
        }
    }
    return std::nullopt;
}

} // namespace qddash
