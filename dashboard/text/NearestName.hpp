#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qddash {

// The number of single-character insertions, deletions, substitutions and
// swaps of neighbours that turn `a` into `b` (optimal string alignment).
std::size_t editDistance(std::string_view a, std::string_view b);

// The name among `known` nearest to `word`, for a "did you mean" in a
// message: only one close enough to be a slip (a third of the word's
// length, at least one edit), the first of equally near ones, and none
// where `word` is itself known.
std::optional<std::string> nearestName(std::string_view word, const std::vector<std::string>& known);

} // namespace qddash
