#pragma once

#include <string>

namespace qddash {

// `text` as a JSON string literal that can stand inside the page's
// <script type="application/json"> block: `<`, `>` and `&` are written as
// \u003c, \u003e and \u0026, U+2028 and U+2029 as \u2028 and \u2029, so no
// text can end the block, open a comment or break a script that reads it.
// A byte that is not UTF-8 is replaced by U+FFFD. Every text of the page's
// data goes through here; numbers and the JSON punctuation need nothing.
std::string pageJsonString(const std::string& text);

} // namespace qddash
