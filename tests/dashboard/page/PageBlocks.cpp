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

std::vector<std::uint32_t> words(const nlohmann::json& base64)
{
    const std::string text = base64.get<std::string>();
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        bits = bits << 6 | static_cast<std::uint32_t>(alphabet.find(c));
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        out.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | std::uint32_t {bytes[i + 3]} << 24);
    }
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
            if (byte >= 0xF0U) {
                byteAt.push_back(at);
            }
        }
    }
    byteAt.push_back(text.size());
    std::vector<std::string> out;
    std::uint32_t from = 0;
    for (const std::uint32_t end : words(detail[name + "Ends"])) {
        out.push_back(text.substr(byteAt.at(from), byteAt.at(end) - byteAt.at(from)));
        from = end;
    }
    return out;
}

} // namespace qdtest
