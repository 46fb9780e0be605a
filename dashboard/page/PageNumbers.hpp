#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qddash {

// The page's compact encodings of long lists, read back by `numbers` and
// `texts` in assets/codec.js beside this file.

// `numbers` as a JSON string, each number in base64 digits of five bits,
// the lowest first, the sixth bit set on all but a number's last digit: a
// small number is one character, and the page reads a list of millions far
// faster than a JSON array.
void writePageNumbers(std::ostream& out, const std::vector<std::uint32_t>& numbers);

// `count` texts, `textOf(i)` each, as the members "`name`Text" (all of them
// joined, one JSON string) and "`name`Lengths" (the length of each in
// UTF-16 units, as writePageNumbers), each followed by a comma.
void writePageTexts(std::ostream& out, const std::string& name, std::size_t count,
                    const std::function<std::string(std::size_t)>& textOf);

} // namespace qddash
