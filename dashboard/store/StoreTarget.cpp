#include "dashboard/store/StoreTarget.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace qddash {

namespace {

constexpr std::array<const char*, 2> uriSchemes = {"postgresql://", "postgres://"};
constexpr const char* mask = "***";

using Span = std::pair<std::size_t, std::size_t>;
using Options = std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)>;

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

// The parts of a URI that may hold secrets, as spans into its text.
struct UriParts {
    // Between the scheme and the last '@' before the parameters, so that a
    // password holding '/' or '@' unencoded is still inside.
    std::optional<Span> userInfo;
    // After its first ':'.
    std::optional<Span> password;
    // After the '?'.
    std::optional<Span> query;
    // Each parameter's key and value.
    std::vector<std::pair<Span, Span>> params;
};

UriParts partsOf(const std::string& uri)
{
    UriParts parts;
    const std::size_t start = schemeLength(uri);
    const std::size_t query = uri.find('?', start);
    const std::size_t at = uri.rfind('@', query);
    if (at != std::string::npos && at >= start) {
        parts.userInfo = Span {start, at};
        const std::size_t colon = uri.find(':', start);
        if (colon < at) {
            parts.password = Span {colon + 1, at};
        }
    }
    if (query == std::string::npos) {
        return parts;
    }
    parts.query = Span {query + 1, uri.size()};
    for (std::size_t begin = query + 1; begin <= uri.size();) {
        const std::size_t end = std::min(uri.find('&', begin), uri.size());
        const std::size_t equals = std::min(uri.find('=', begin), end);
        parts.params.emplace_back(Span {begin, equals}, Span {std::min(equals + 1, end), end});
        begin = end + 1;
    }
    return parts;
}

std::string textOf(const std::string& text, const Span& span)
{
    return text.substr(span.first, span.second - span.first);
}

// `text` with its %XX escapes decoded, as libpq decodes a URI's parts.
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

// What libpq reads in `uri` (the scheme in lower case, as libpq expects
// it); null when libpq cannot read it.
Options parsedOptions(const std::string& uri)
{
    char* error = nullptr;
    Options options(PQconninfoParse(connectionUri(uri).c_str(), &error), PQconninfoFree);
    PQfreemem(error);
    return options;
}

// Whether libpq hides the option's value, as it does a password's.
bool isSecret(const PQconninfoOption& option)
{
    return option.dispchar != nullptr && std::strchr(option.dispchar, '*') != nullptr;
}

std::set<std::string> secretKeywords(const PQconninfoOption* options)
{
    std::set<std::string> keywords;
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (isSecret(*o)) {
            keywords.insert(o->keyword);
        }
    }
    return keywords;
}

// Where the secrets of `uri` are, as libpq reads it: the password of the
// user part and the value of every parameter whose key libpq decodes to a
// secret option; empty when libpq cannot read the URI.
std::optional<std::vector<Span>> secretSpans(const std::string& uri)
{
    const Options options = parsedOptions(uri);
    if (!options) {
        return std::nullopt;
    }
    const std::set<std::string> secret = secretKeywords(options.get());
    const UriParts parts = partsOf(uri);
    std::vector<Span> spans;
    if (parts.password) {
        spans.push_back(*parts.password);
    }
    for (const auto& [key, value] : parts.params) {
        if (secret.count(percentDecoded(textOf(uri, key))) != 0) {
            spans.push_back(value);
        }
    }
    return spans;
}

std::string withSpansMasked(const std::string& text, std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end());
    std::string masked = text;
    // From the last span back, so that the earlier positions stay valid.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        masked.replace(span->first, span->second - span->first, mask);
    }
    return masked;
}

// Whether libpq reads no secret of `uri` other than the mask.
bool holdsOnlyMasks(const std::string& uri)
{
    const Options options = parsedOptions(uri);
    if (!options) {
        return false;
    }
    for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
        if (isSecret(*o) && o->val != nullptr && std::strcmp(o->val, mask) != 0) {
            return false;
        }
    }
    return true;
}

// `uri` with the whole user part and the whole query masked.
std::string wholeMasked(const std::string& uri)
{
    const UriParts parts = partsOf(uri);
    std::vector<Span> spans;
    if (parts.userInfo) {
        spans.push_back(*parts.userInfo);
    }
    if (parts.query) {
        spans.push_back(*parts.query);
    }
    return withSpansMasked(uri, spans);
}

void replaceAll(std::string& text, const std::string& what, const std::string& by)
{
    if (what.empty()) {
        return;
    }
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size())) {
        text.replace(at, what.size(), by);
    }
}

} // namespace

bool isPostgresUri(const std::string& target)
{
    return schemeLength(target) != 0;
}

std::string connectionUri(const std::string& target)
{
    std::string uri = target;
    std::transform(uri.begin(), uri.begin() + static_cast<std::ptrdiff_t>(schemeLength(target)), uri.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return uri;
}

std::string maskedTarget(const std::string& target)
{
    if (!isPostgresUri(target)) {
        return target;
    }
    const std::optional<std::vector<Span>> spans = secretSpans(target);
    if (!spans) {
        return wholeMasked(target);
    }
    // libpq's reading of the masked text is the check: a secret it still
    // finds there, however it was spelt, masks the whole.
    const std::string masked = withSpansMasked(target, *spans);
    return holdsOnlyMasks(masked) ? masked : wholeMasked(target);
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
    if (!isPostgresUri(target)) {
        return message;
    }
    replaceAll(message, target, maskedTarget(target));
    replaceAll(message, connectionUri(target), maskedTarget(target));
    // Where libpq cannot read the URI, any of its values may be the secret
    // its complaint quotes.
    const UriParts parts = partsOf(target);
    const std::optional<std::vector<Span>> found = secretSpans(target);
    std::vector<Span> spans = found.value_or(std::vector<Span> {});
    if (!found) {
        if (parts.userInfo) {
            spans.push_back(*parts.userInfo);
        }
        for (const auto& [key, value] : parts.params) {
            spans.push_back(value);
        }
    }
    std::vector<std::string> secrets;
    for (const Span& span : spans) {
        secrets.push_back(textOf(target, span));
        secrets.push_back(percentDecoded(secrets.back()));
    }
    if (const Options options = parsedOptions(target)) {
        for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
            if (isSecret(*o) && o->val != nullptr) {
                secrets.emplace_back(o->val);
            }
        }
    }
    // The longest first, so that no part of a longer one is left.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& secret : secrets) {
        replaceAll(message, secret, mask);
    }
    return message;
}

} // namespace qddash
