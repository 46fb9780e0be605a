#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Phrases that the program's messages share.
namespace qddash {

// " (did you mean "NEAR"?)" with the name among `known` nearest to `word`
// (nearestName); empty when none is near.
std::string didYouMean(std::string_view word, const std::vector<std::string>& known);

// `words` as a sentence lists them: "a, b or c" with `conjunction` "or".
std::string listed(const std::vector<std::string>& words, std::string_view conjunction);

// `count` and `noun`, plural where the count is not 1: "1 result", "2
// results".
std::string counted(std::size_t count, std::string_view noun);

} // namespace qddash
