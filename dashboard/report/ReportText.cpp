#include "dashboard/report/ReportText.hpp"

namespace qddash {

std::string valueText(const ResultValue& value)
{
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        return std::to_string(*count);
    }
    std::string text;
    for (const std::uint64_t v : std::get<std::vector<std::uint64_t>>(value)) {
        text += (text.empty() ? "" : " ") + std::to_string(v);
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
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace qddash
