/*
 * Turns values, id lists and single fields into text for the report formats; none of it keeps
 * state.
 */
#include "dashboard/report/ReportText.hpp"

namespace qddash {

std::string valueText(const ResultValue& value)
{
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        return std::to_string(*count);
    }
    std::string text;
    for (const std::uint64_t v : std::get<std::vector<std::uint64_t>>(value)) {
        // A number's text is never empty, so an empty `text` means the first element; an empty
        // list gives an empty text.
        text += (text.empty() ? "" : " ") + std::to_string(v);
    }
    return text;
}

std::string idListText(const std::vector<const std::string*>& ids)
{
    std::string text;
    for (std::size_t n = 0; n < ids.size(); ++n) {
        const std::string* id = ids[n];
        text += n == 0 ? "" : " ";
        if (id == nullptr) {
            text += "null";
        } else if (*id == "null") {
            // Escaping the first letter keeps an artifact whose id is "null" apart from the empty
            // artifact above.
            text += "%6Eull";
        } else {
            appendEscaped(text, *id, true);
        }
    }
    return text;
}

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        // Inner quotes are doubled: a"b,c becomes "a""b,c".
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace qddash
