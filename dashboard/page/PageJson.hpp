#pragma once

#include "dashboard/sink/ReportSink.hpp"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qddash {

// The encodings of the page's data, which stands in the page as JSON inside
// <script type="application/json"> blocks: every text goes through
// pageJsonString, every long list of numbers through writePageNumbers
// (PageNumbers.hpp); numbers and the JSON punctuation need nothing.

// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string validUtf8(const std::string& text);

// The length of valid UTF-8 `text` in UTF-16 code units, as the page's
// script counts string positions.
std::size_t utf16Length(const std::string& text);

// `text` (made valid UTF-8) as a JSON string literal that cannot end the
// block it stands in: `<`, `>` and `&` are written as \u003c, \u003e and
// \u0026, U+2028 and U+2029 as \u2028 and \u2029.
std::string pageJsonString(const std::string& text);

// `count` as a JSON number, or as a string of its digits beyond 2^53 - 1,
// where a JavaScript number would lose digits.
void writePageCount(std::ostream& out, std::uint64_t count);

// A result's value: a count as writePageCount writes it, or a list of them.
void writePageValue(std::ostream& out, const ResultValue& value);

} // namespace qddash
