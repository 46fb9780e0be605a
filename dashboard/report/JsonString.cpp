#include "dashboard/report/JsonString.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qddash {
namespace {

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// Whether a byte of `word` is zero.
constexpr std::uint64_t hasZero(std::uint64_t word)
{
    return (word - ones) & ~word & highBits;
}

// Whether a byte of `word` needs more than a copy: a control, a byte beyond
// ASCII, '"' or '\\'. Each test is exact for bytes below 0x80, and a byte
// at or above it is caught by its high bit.
constexpr bool needsWork(std::uint64_t word)
{
    const std::uint64_t control = (word - ones * 0x20U) & ~word;
    return ((control | word) & highBits) != 0 || hasZero(word ^ (ones * '"')) != 0
        || hasZero(word ^ (ones * '\\')) != 0;
}

// Whether `text` is written as it is: no byte beyond ASCII, no control
// (DEL is written as it is) and no character that is escaped.
bool isPlain(std::string_view text)
{
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (needsWork(word)) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20U || byte > 0x7FU || byte == '"' || byte == '\\') {
            return false;
        }
    }
    return true;
}

} // namespace

void appendJsonString(std::string& out, std::string_view text)
{
    if (isPlain(text)) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace qddash
