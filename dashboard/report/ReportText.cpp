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

std::string idListText(const std::vector<const std::string*>& ids)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t n = 0; n < ids.size(); ++n) {
        const std::string* id = ids[n];
        text += n == 0 ? "" : " ";
        if (id == nullptr) {
            text += "null";
            continue;
        }
        for (std::size_t i = 0; i < id->size(); ++i) {
            const auto byte = static_cast<unsigned char>((*id)[i]);
            if (byte == '%' || byte <= ' ' || byte == 0x7F || (i == 0 && *id == "null")) {
                text += '%';
                text += hex[byte >> 4U];
                text += hex[byte & 0xFU];
            } else {
                text += static_cast<char>(byte);
            }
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
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace qddash
