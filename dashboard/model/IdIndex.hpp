#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qddash {

// The positions of the first `count` of a list of distinct ids, by id: an
// open-addressed table at most half full, so that a lookup takes one hash
// and, as a rule, one compare, and building it needs no sort.
class IdIndex {
public:
    IdIndex() = default;
    // `ids` must stay as they are for as long as the index is used.
    IdIndex(const std::vector<std::string>& ids, std::size_t count);

    std::optional<std::size_t> find(std::string_view id) const;

private:
    static constexpr std::uint32_t empty = UINT32_MAX;

    const std::vector<std::string>* ids_ = nullptr;
    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
};

} // namespace qddash
