#pragma once

#include <string>
#include <string_view>

namespace qddash {

// Appends `text` to `out` as a JSON string, byte for byte as the JSON
// library writes it without ASCII escaping: '"', '\\' and the C0 controls
// escaped, a byte that is not UTF-8 replaced by U+FFFD. A text of plain
// ASCII, as ids nearly always are, is copied whole between the quotes.
void appendJsonString(std::string& out, std::string_view text);

} // namespace qddash
