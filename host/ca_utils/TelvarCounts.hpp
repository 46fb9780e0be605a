#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The line of `code`, from 1, where the `n`-th decision (from 1) that
// getDecisionCount counts begins; none when it counts fewer than `n`.
std::optional<std::size_t> findDecisionLine(const std::u16string& code, std::uint64_t n);

// A comment or string that `code` opens and never closes: the counts take
// the rest of the code as part of it.
struct Unterminated {
    enum class Construct { None, BlockComment, String, TripleString };
    Construct open = Construct::None;
    // The line of the code, from 1, where it opens.
    std::size_t line = 1;
};

// The construct that runs to the end of `code` (UTF-8), by the same scan as
// the counts; none when every one is closed (a character literal always
// ends with its line).
std::optional<Unterminated> findUnterminated(std::string_view code);

} // namespace metric::ca_utils
