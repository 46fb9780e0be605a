/*
 * Turns the text of a written page back into values that tests can compare. One function cuts a
 * JSON block out of the page, and its members go to the decoders; the text decoder relies on the
 * number decoder for its lengths. Malformed input is reported through EXPECT checks, which fail
 * the running test without stopping it.
 */
#include "tests/dashboard/page/PageBlocks.hpp"

#include <gtest/gtest.h>

namespace qdtest {

nlohmann::json pageBlock(const std::string& page, const std::string& id)
{
    const std::string open = "<script type=\"application/json\" id=\"" + id + "\">";
    const std::size_t begin = page.find(open);
    EXPECT_NE(begin, std::string::npos) << id;
    const std::size_t end = page.find("</script>", begin);
    return nlohmann::json::parse(page.substr(begin + open.size(), end - begin - open.size()));
}

std::vector<std::uint32_t> numbers(const nlohmann::json& text)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint32_t> out;
    std::uint64_t value = 0;
    int shift = 0;
    for (const char c : text.get<std::string>()) {
        const auto digit = static_cast<std::uint64_t>(alphabet.find(c));
        EXPECT_LT(digit, 64U) << c;
        // Five bits per character, lowest first; the sixth bit says that more follow. "hB" is 33
        // then 1, giving 1 + (1 << 5) = 33.
        value |= (digit & 31U) << shift;
        shift += 5;
        if ((digit & 32U) == 0) {
            EXPECT_LE(value, UINT32_MAX);
            out.push_back(static_cast<std::uint32_t>(value));
            value = 0;
            shift = 0;
        }
    }
    EXPECT_EQ(shift, 0) << "a number is cut short";
    return out;
}

std::vector<std::string> texts(const nlohmann::json& detail, const std::string& name)
{
    const std::string text = detail[name + "Text"].get<std::string>();
    std::vector<std::size_t> byteAt; // of each UTF-16 unit, then of the end
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte & 0xC0U) != 0x80U) {
            byteAt.push_back(at);
            // Four-byte characters take two UTF-16 units, so their offset is entered twice:
            // U+1F6B0 followed by "x" gives 0, 0, 4, 5.
            if (byte >= 0xF0U) {
                byteAt.push_back(at);
            }
        }
    }
    byteAt.push_back(text.size());
    std::vector<std::string> out;
    std::size_t from = 0;
    for (const std::uint32_t length : numbers(detail[name + "Lengths"])) {
        out.push_back(text.substr(byteAt.at(from), byteAt.at(from + length) - byteAt.at(from)));
        from += length;
    }
    // The extra one is the entry for the end of the text.
    EXPECT_EQ(from + 1, byteAt.size()) << name << ": the lengths do not add up to the text";
    return out;
}

} // namespace qdtest
