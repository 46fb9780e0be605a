/*
 * Both escaping styles share one byte loop and differ only in the predicate they hand it. C1 pairs
 * are caught in the loop itself, so neither predicate has to know of them.
 */
#include "dashboard/text/EscapedText.hpp"

#include <cstddef>

namespace qddash {
namespace {

// Calls `escape(byte)` for each byte of `text` that `escapes(byte)` or that
// belongs to a C1 control character, `keep(byte)` for the others.
template <typename Escapes>
void appendBytes(std::string& out, std::string_view text, const Escapes& escapes)
{
    static const char hex[] = "0123456789ABCDEF";
    const auto escape = [&out](unsigned char byte) {
        out += '%';
        out += hex[byte >> 4U];
        out += hex[byte & 0xFU];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Zero at the end of the text, so a final lone 0xC2 is kept as it is.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
        if (escapes(byte)) {
            // C2 9B becomes "%C2%9B", while C2 A9, a printable character, passes through
            // unchanged.
            escape(byte);
        } else if (byte == 0xC2 && next >= 0x80 && next < 0xA0) {
            escape(byte);
            escape(next);
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
}

} // namespace

void appendEscaped(std::string& out, std::string_view text, bool blankToo)
{
    appendBytes(out, text, [blankToo](unsigned char byte) {
        // '%' is escaped too: a literal "%0A" becomes "%250A" and cannot be mistaken for an
        // escaped line feed.
        return byte == '%' || byte < ' ' || (blankToo && byte == ' ') || byte == 0x7F;
    });
}

std::string escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text, false);
    return out;
}

void appendWithoutControls(std::string& out, std::string_view text)
{
    appendBytes(out, text, [](unsigned char byte) { return (byte < ' ' && byte != '\n') || byte == 0x7F; });
}

} // namespace qddash
