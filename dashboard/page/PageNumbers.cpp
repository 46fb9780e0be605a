/*
 * Packs lists of numbers into strings of base64 digits, and lists of texts into one joined string
 * plus such a list of their lengths.
 */
#include "dashboard/page/PageNumbers.hpp"

#include "dashboard/page/PageJson.hpp"

namespace qddash {

void writePageNumbers(std::ostream& out, const std::vector<std::uint32_t>& numbers)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string chunk;
    chunk.reserve(4096);
    out << '"';
    for (std::uint32_t n : numbers) {
        while (n >= 32) {
            // 40 is 8 + 1 * 32, so it gives alphabet[40] and then alphabet[1]: "oB".
            chunk += alphabet[32 | (n & 31)];
            n >>= 5;
        }
        chunk += alphabet[n];
        // A 32-bit number takes at most seven digits, so flushing at 4088 keeps the chunk within
        // the 4096 reserved.
        if (chunk.size() >= 4088) {
            out << chunk;
            chunk.clear();
        }
    }
    out << chunk << '"';
}

void writePageTexts(std::ostream& out, const std::string& name, std::size_t count,
                    const std::function<std::string(std::size_t)>& textOf)
{
    std::string joined;
    std::vector<std::uint32_t> lengths;
    lengths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The length must be that of the repaired text, which is what gets joined; otherwise the
        // later texts would be cut at the wrong places.
        const std::string valid = validUtf8(textOf(i));
        lengths.push_back(static_cast<std::uint32_t>(utf16Length(valid)));
        joined += valid;
    }
    out << '"' << name << "Text\":" << pageJsonString(joined) << ",\n\"" << name << "Lengths\":";
    writePageNumbers(out, lengths);
    out << ",\n";
}

} // namespace qddash
