/*
 * Parses text output into values that can be compared: a text into lines, a CSV line into fields,
 * a blank-separated list into optional ids. Each function makes one pass and keeps no state
 * between calls.
 */
#include "tests/tools/OutputText.hpp"

#include <sstream>

namespace qdtest {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> csvFields(const std::string& line)
{
    // Starting with one field makes an empty line give one empty field, and a trailing comma a
    // last empty one.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Must come before the single-quote case: "a""b",c gives the fields a"b and c.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<std::optional<std::string>> decodeIdList(const std::string& text)
{
    std::vector<std::optional<std::string>> ids;
    std::istringstream in(text);
    for (std::string token; std::getline(in, token, ' ');) {
        if (token == "null") {
            ids.emplace_back();
            continue;
        }
        std::string id;
        for (std::size_t i = 0; i < token.size(); ++i) {
            // Decoding follows the split, so a%20b stays one id holding a blank. A percent sign
            // with fewer than two characters after it is kept as it is.
            if (token[i] == '%' && i + 2 < token.size()) {
                id += static_cast<char>(std::stoi(token.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                id += token[i];
            }
        }
        ids.emplace_back(id);
    }
    return ids;
}

} // namespace qdtest
