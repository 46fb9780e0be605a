#pragma once

#include <string>

namespace fl::i18n {

// Converts UTF-8 `text` to UTF-16. Throws std::invalid_argument, naming the
// byte offset, when `text` is not valid UTF-8.
std::u16string utf8_to_ustring(const std::string& text);

// Converts UTF-16 `text` to UTF-8. Throws std::invalid_argument, naming the
// code-unit offset, when `text` holds an unpaired surrogate.
std::string ustring_to_utf8(const std::u16string& text);

} // namespace fl::i18n
