#include "dashboard/store/StoreTarget.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace qddash {

namespace {

constexpr std::array<const char*, 2> uriSchemes = {"postgresql://", "postgres://"};
constexpr const char* mask = "***";

std::size_t schemeLength(const std::string& target)
{
    for (const char* scheme : uriSchemes) {
        const std::string prefix(scheme);
        bool same = target.size() >= prefix.size();
        for (std::size_t i = 0; i < prefix.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(target[i])) == prefix[i];
        }
        if (same) {
            return prefix.size();
        }
    }
    return 0;
}

// Where the passwords of `target` are: [begin, end) spans into the text.
std::vector<std::pair<std::size_t, std::size_t>> passwordSpans(const std::string& target)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    const std::size_t start = schemeLength(target);
    if (start == 0) {
        return spans;
    }
    // The user part ends at the last '@' before the parameters, so that a
    // password holding '/' or '@' unencoded is still covered.
    const std::size_t query = target.find('?', start);
    const std::size_t at = target.rfind('@', query);
    if (at != std::string::npos && at >= start) {
        const std::size_t colon = target.find(':', start);
        if (colon != std::string::npos && colon < at) {
            spans.emplace_back(colon + 1, at);
        }
    }
    const std::string key = "password=";
    for (std::size_t param = query; param != std::string::npos; param = target.find('&', param + 1)) {
        if (target.compare(param + 1, key.size(), key) == 0) {
            const std::size_t value = param + 1 + key.size();
            const std::size_t end = target.find('&', value);
            spans.emplace_back(value, end == std::string::npos ? target.size() : end);
        }
    }
    return spans;
}

std::string percentDecoded(const std::string& text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) != 0
            && std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

void replaceAll(std::string& text, const std::string& what)
{
    if (what.empty()) {
        return;
    }
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 3)) {
        text.replace(at, what.size(), mask);
    }
}

} // namespace

bool isPostgresUri(const std::string& target)
{
    return schemeLength(target) != 0;
}

std::string maskedTarget(const std::string& target)
{
    std::string masked = target;
    const auto spans = passwordSpans(target);
    // From the last span back, so that the earlier positions stay valid.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        masked.replace(span->first, span->second - span->first, mask);
    }
    return masked;
}

std::string maskedUris(const std::string& text)
{
    std::string masked;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t start = std::string::npos;
        for (const char* scheme : uriSchemes) {
            std::string lower(text.size() - at, '\0');
            std::transform(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const std::size_t found = lower.find(scheme);
            if (found != std::string::npos && (start == std::string::npos || at + found < start)) {
                start = at + found;
            }
        }
        if (start == std::string::npos) {
            masked += text.substr(at);
            break;
        }
        const std::size_t end = std::min(text.find_first_of(" \t\n\"'", start), text.size());
        masked += text.substr(at, start - at) + maskedTarget(text.substr(start, end - start));
        at = end;
    }
    return masked;
}

std::string scrubbedMessage(std::string message, const std::string& target)
{
    for (const auto& [begin, end] : passwordSpans(target)) {
        const std::string password = target.substr(begin, end - begin);
        replaceAll(message, password);
        replaceAll(message, percentDecoded(password));
    }
    return message;
}

} // namespace qddash
