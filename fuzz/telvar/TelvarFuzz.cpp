// Both TELVAR counts on arbitrary text: no crash, no sanitizer report, counts that stay
// within what the text can hold, and counts that do not change when every line terminator
// becomes LF and every white-space unit a space. A byte below 0xF0 is one code unit, so seeds are
// plain text; a byte of 0xF0 and above takes the next two bytes as one code unit of any value.
#include "host/ca_utils/TelvarCounts.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::u16string decode(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] < 0xF0 || i + 2 >= size) {
            text += static_cast<char16_t>(data[i]);
        } else {
            text += static_cast<char16_t>((data[i + 1] << 8U) | data[i + 2]);
            i += 2;
        }
    }
    return text;
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0x00A0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::u16string text = decode(data, size);
    std::uint64_t lines = 0;
    std::uint64_t visible = 0;
    std::u16string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n' || c == u'\r') {
            ++lines;
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            plain += u'\n';
        } else if (isSpace(c)) {
            plain += u' ';
        } else {
            ++visible;
            plain += c;
        }
    }
    if (!text.empty() && text.back() != u'\n' && text.back() != u'\r') {
        ++lines;
    }
    const std::uint64_t eloc = metric::ca_utils::getELOC(text);
    const std::uint64_t decisions = metric::ca_utils::getDecisionCount(text);
    if (eloc > lines || eloc > visible || decisions > text.size()) {
        std::abort();
    }
    if (metric::ca_utils::getELOC(plain) != eloc || metric::ca_utils::getDecisionCount(plain) != decisions) {
        std::abort();
    }
    return 0;
}
