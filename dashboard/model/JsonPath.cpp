/*
 * Builds the paths that error messages show: each step returns an extended copy, so one path can
 * be the base of several.
 */
#include "dashboard/model/JsonPath.hpp"

#include <nlohmann/json.hpp>

namespace qddash {

JsonPath JsonPath::field(const std::string& key) const
{
    JsonPath p = *this;
    if (isPlainName(key)) {
        // Only plain names get a dot; a key such as "a.b" is quoted in brackets, as its own dot
        // would read as a step.
        p.text_ += (p.text_.empty() ? "" : ".") + key;
    } else {
        p.text_ += "[" + quote(key) + "]";
    }
    return p;
}

JsonPath JsonPath::index(std::size_t i) const
{
    JsonPath p = *this;
    p.text_ += "[" + std::to_string(i) + "]";
    return p;
}

std::string JsonPath::quote(const std::string& text)
{
    using Json = nlohmann::json;
    if (text.size() <= maxQuoted) {
        // The replace handler substitutes invalid UTF-8, where the default one would throw.
        return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // Cut before a UTF-8 continuation byte never, so that no character is
    // split.
    std::size_t cut = maxQuoted - 16;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) {
        --cut;
    }
    const std::string head = Json(text.substr(0, cut)).dump(-1, ' ', false, Json::error_handler_t::replace);
    // Drops the closing quote so that the dots follow the text: 100 ASCII letters give the first
    // 48, then the dots and "(100 bytes)".
    return head.substr(0, head.size() - 1) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

bool JsonPath::isPlainName(const std::string& key)
{
    if (key.empty() || key.size() > maxQuoted || (key[0] >= '0' && key[0] <= '9')) {
        return false;
    }
    for (const char c : key) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) {
            return false;
        }
    }
    return true;
}

} // namespace qddash
