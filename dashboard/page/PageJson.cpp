/*
 * Turns text and numbers into JSON that can stand inside an HTML script element. Text is first
 * made valid UTF-8, then encoded, then escaped; a result's value goes through writePageCount,
 * whether it is one count or a list of them.
 */
#include "dashboard/page/PageJson.hpp"

#include <nlohmann/json.hpp>
#include <utf8.h>

#include <iterator>

namespace qddash {

std::string validUtf8(const std::string& text)
{
    if (utf8::is_valid(text.begin(), text.end())) {
        return text;
    }
    std::string valid;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    return valid;
}

std::size_t utf16Length(const std::string& text)
{
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Each lead byte starts a code point; those of four bytes need two units.
        units += (byte & 0xC0U) == 0x80U ? 0 : byte >= 0xF0U ? 2 : 1;
    }
    return units;
}

std::string pageJsonString(const std::string& text)
{
    // dump throws on invalid UTF-8, so validUtf8 must come first. It leaves non-ASCII characters
    // as raw bytes, which is why the loop below looks for U+2028 as E2 80 A8.
    const std::string json = nlohmann::json(validUtf8(text)).dump(-1, ' ', false);
    std::string safe;
    safe.reserve(json.size());
    // The escapes are put in after the encoding, as dump would double the backslash of any made
    // before it.
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<') {
            safe += "\\u003c";
        } else if (c == '>') {
            safe += "\\u003e";
        } else if (c == '&') {
            safe += "\\u0026";
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80'
                   && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            safe += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Steps over the two continuation bytes; the loop's own increment passes the lead
            // byte.
            i += 2;
        } else {
            safe += c;
        }
    }
    return safe;
}

void writePageCount(std::ostream& out, std::uint64_t count)
{
    constexpr std::uint64_t exactInScript = (std::uint64_t {1} << 53) - 1;
    if (count <= exactInScript) {
        out << count;
    } else {
        // 9007199254740991 is still written as a number, 9007199254740992 in quotes.
        out << '"' << count << '"';
    }
}

void writePageValue(std::ostream& out, const ResultValue& value)
{
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        writePageCount(out, *count);
        return;
    }
    const auto& list = std::get<std::vector<std::uint64_t>>(value);
    out << '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        out << (i == 0 ? "" : ",");
        writePageCount(out, list[i]);
    }
    out << ']';
}

} // namespace qddash
