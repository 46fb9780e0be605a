/*
 * Converts between UTF-8 and UTF-16 and rejects malformed input instead of replacing it. Each
 * direction checks validity itself and only then uses the unchecked routines of the utf8 library.
 */
#include "host/foundation/i18n/ustring.hpp"

#include <utf8.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace fl::i18n {

std::u16string utf8_to_ustring(const std::string& text)
{
    // ASCII, as most texts are, is widened byte for byte into a string of
    // its final size.
    const auto nonAscii = std::find_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    if (nonAscii == text.end()) {
        std::u16string out(text.size(), u'\0');
        std::transform(text.begin(), text.end(), out.begin(),
                       [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
        return out;
    }
    // The unchecked conversion below relies on valid input, so this check has to come first.
    const auto invalid = utf8::find_invalid(text.begin(), text.end());
    if (invalid != text.end()) {
        throw std::invalid_argument("utf8_to_ustring: invalid UTF-8 at byte "
                                    + std::to_string(std::distance(text.begin(), invalid)));
    }
    std::u16string out;
    // Enough for any text: sequences of one to three bytes become one code unit, and four bytes
    // become two.
    out.reserve(text.size());
    utf8::unchecked::utf8to16(text.begin(), text.end(), std::back_inserter(out));
    return out;
}

std::string ustring_to_utf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                throw std::invalid_argument("ustring_to_utf8: unpaired surrogate at code unit " + std::to_string(i));
            }
            // Joins the pair: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
            // increment then skips the low half, which would otherwise be reported as unpaired.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            throw std::invalid_argument("ustring_to_utf8: unpaired surrogate at code unit " + std::to_string(i));
        }
        utf8::unchecked::append(cp, std::back_inserter(out));
    }
    return out;
}

} // namespace fl::i18n
