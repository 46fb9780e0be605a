#pragma once

#include <cstdint>
#include <variant>
#include <vector>

namespace qddash {

// A result's value as rows carry it: a count, or a list of counts.
using ResultValue = std::variant<std::uint64_t, std::vector<std::uint64_t>>;

} // namespace qddash
