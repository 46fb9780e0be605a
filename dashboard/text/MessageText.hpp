#pragma once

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

} // namespace qddash
