#pragma once

#include <cstdint>

namespace qddash {

// A node of the model graph as rows name it: an artifact by its index in the
// description, or an item after all artifacts.
using NodeIndex = std::uint32_t;

// No node of the graph: the empty item, or one of another database.
inline constexpr NodeIndex noNode = UINT32_MAX;

} // namespace qddash
