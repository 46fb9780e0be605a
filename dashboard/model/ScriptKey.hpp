#pragma once

#include <string>

namespace qddash {

// The key the interpreter looks a chart's script up by: the stem of its
// parent's address (scriptStem), a colon, and the chart's own address.
std::u16string scriptKey(const std::u16string& stem, const std::u16string& address);

// The stem of `parentAddress` in native form: the file name without folder
// and extension. Throws std::invalid_argument where the address holds a NUL
// character.
std::u16string scriptStem(const std::u16string& parentAddress);

} // namespace qddash
