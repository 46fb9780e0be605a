#pragma once

#include <cstdint>
#include <string>

// Counts over TELVAR source text. Both are one linear pass with constant
// extra memory and are defined for every input: malformed text (an
// unterminated comment, string or literal, stray surrogates) is counted,
// never rejected.
namespace metric::ca_utils {

// The number of decisions in `code`: the keywords if, elseif, for, while,
// case and catch, the operators && and || and the conditional ?, counted in
// code only (not in comments, strings or character literals).
std::uint64_t getDecisionCount(const std::u16string& code);

// The number of effective lines of `code`: lines with at least one visible
// character outside comments. Strings and character literals are code.
std::uint64_t getELOC(const std::u16string& code);

} // namespace metric::ca_utils
