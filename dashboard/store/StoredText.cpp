/*
 * Writes ids, values and limits as compact JSON text and reads them back. The writers give equal
 * data one spelling, without spaces. The readers share parsed() and then check the shape
 * themselves; a misfit ends in badColumn(), which throws. storableText() stands apart: it cleans
 * free text and adds no JSON quoting.
 */
#include "dashboard/store/StoredText.hpp"
#include "dashboard/status/DashboardError.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace qddash {

namespace {

std::string dumped(const nlohmann::json& json)
{
    // Indent -1 keeps the text on one line without spaces, and the replace handler puts U+FFFD for
    // invalid UTF-8 where the default would throw.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

[[noreturn]] void badColumn(const char* column, const std::string& text)
{
    throw DashboardError(ErrorCategory::Store,
                         std::string("a stored ") + column + " is not readable: \"" + text.substr(0, 80) + "\"");
}

nlohmann::json parsed(const std::string& text, const char* column)
{
    // With exceptions off, malformed text comes back as a discarded value, so the error can name
    // the column.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        badColumn(column, text);
    }
    return json;
}

} // namespace

std::string idsColumn(const IdList& ids)
{
    // Most ids are plain ASCII, written as they are; the JSON library
    // escapes the others (and replaces bytes that are not UTF-8).
    std::string text = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        text += i == 0 ? "" : ",";
        if (!ids[i]) {
            text += "null";
            continue;
        }
        const std::string& id = *ids[i];
        // A byte of 0x80 or more fails whether char is signed (negative, below 0x20) or unsigned
        // (above 0x7E).
        const bool plain
            = std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
        if (plain) {
            text += '"';
            text += id;
            text += '"';
        } else {
            text += dumped(nlohmann::json(id));
        }
    }
    text += "]";
    return text;
}

IdList idsFromColumn(const std::string& text, const char* column)
{
    const nlohmann::json json = parsed(text, column);
    if (!json.is_array()) {
        badColumn(column, text);
    }
    IdList ids;
    ids.reserve(json.size());
    for (const nlohmann::json& id : json) {
        // A null becomes an id without a value, which stays distinct from the empty string "".
        if (id.is_null()) {
            ids.emplace_back();
        } else if (id.is_string()) {
            ids.emplace_back(id.get<std::string>());
        } else {
            badColumn(column, text);
        }
    }
    return ids;
}

std::string valueColumn(const ResultValue& value)
{
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        return std::to_string(*count);
    }
    std::string text = "[";
    for (const std::uint64_t count : std::get<std::vector<std::uint64_t>>(value)) {
        // Size 1 means only the bracket is there, so the first count gets no comma; an empty list
        // gives [].
        text += text.size() == 1 ? "" : ",";
        text += std::to_string(count);
    }
    return text + "]";
}

ResultValue valueFromColumn(const std::string& text, const char* column)
{
    const nlohmann::json json = parsed(text, column);
    // The parser marks 4 as unsigned, but not -1, 4.0 or an integer beyond 64 bits, which it reads
    // as floating.
    if (json.is_number_unsigned()) {
        return json.get<std::uint64_t>();
    }
    if (!json.is_array()) {
        badColumn(column, text);
    }
    std::vector<std::uint64_t> counts;
    counts.reserve(json.size());
    for (const nlohmann::json& count : json) {
        if (!count.is_number_unsigned()) {
            badColumn(column, text);
        }
        counts.push_back(count.get<std::uint64_t>());
    }
    return counts;
}

std::string limitColumn(std::uint64_t limit)
{
    return std::to_string(limit);
}

std::uint64_t limitFromColumn(const std::string& text, const char* column)
{
    const nlohmann::json json = parsed(text, column);
    if (!json.is_number_unsigned()) {
        badColumn(column, text);
    }
    return json.get<std::uint64_t>();
}

std::string storableText(const std::string& text)
{
    // Most texts (metric ids, labels) are plain ASCII and kept as they are.
    if (std::all_of(text.begin(), text.end(), [](char c) {
            // Without the cast, a signed char of 0x80 or more would be negative and pass as ASCII.
            const auto byte = static_cast<unsigned char>(c);
            return byte != 0 && byte < 0x80;
        })) {
        return text;
    }
    // Dumping replaces the invalid bytes and parsing undoes the quoting. A NUL survives this as an
    // escape, so the loop below replaces it.
    std::string json = dumped(nlohmann::json(text));
    std::string clean = nlohmann::json::parse(json).get<std::string>();
    const std::string replacement = "\xEF\xBF\xBD";
    for (std::size_t at = clean.find('\0'); at != std::string::npos; at = clean.find('\0', at)) {
        clean.replace(at, 1, replacement);
    }
    return clean;
}

} // namespace qddash
