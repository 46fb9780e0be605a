#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace metric {

// Numbers for items by identity (the address of their implementation
// object): a flat hash table with open addressing, some 16 bytes a slot,
// with no allocation per entry.
class ItemIndex {
public:
    static constexpr std::uint32_t none = UINT32_MAX;

    // Room for `expected` entries before the table grows.
    explicit ItemIndex(std::size_t expected = 0);

    // The number of `key`, or none.
    std::uint32_t find(const void* key) const
    {
        for (std::size_t s = slotOf(key);; s = (s + 1) & mask_) {
            if (slots_[s].key == key) {
                return slots_[s].number;
            }
            if (slots_[s].key == nullptr) {
                return none;
            }
        }
    }

    // Gives `key` the number `number` unless it has one; returns the number
    // it has afterwards. `key` must not be null.
    std::uint32_t insert(const void* key, std::uint32_t number);

    std::size_t size() const { return size_; }

    // Asks for the memory that find(`key`) and insert(`key`, ...) read first,
    // so that it can arrive while other work is done.
    void prefetch(const void* key) const { __builtin_prefetch(&slots_[slotOf(key)]); }

private:
    struct Slot {
        const void* key = nullptr;
        std::uint32_t number = none;
    };

    std::size_t slotOf(const void* key) const
    {
        // Fibonacci hashing of the address: the high bits of the product.
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ULL) >> shift_);
    }
    void rehash(std::size_t slots);

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 0;
    std::size_t size_ = 0;
};

} // namespace metric
