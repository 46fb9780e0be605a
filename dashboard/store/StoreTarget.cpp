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
    // From the scheme to the last '@' before the parameters. libpq ends the
    // user part at the first '@' before any '/' (a raw '?' stays inside);
    // the last '@' keeps a password holding a raw '/' or '@' inside too.
    std::optional<Span> userInfo;
    // After its first ':'.
    std::optional<Span> password;
    // After the '?' that follows the user part.
    std::optional<Span> query;
    // Each parameter's key and value.
    std::vector<std::pair<Span, Span>> params;
};

// The key and value of each parameter in the query `query` of `uri`.
std::vector<std::pair<Span, Span>> paramsOf(const std::string& uri, const Span& query)
{
    std::vector<std::pair<Span, Span>> params;
    for (std::size_t begin = query.first; begin <= query.second;) {
        const std::size_t end = std::min(uri.find('&', begin), query.second);
        const std::size_t equals = std::min(uri.find('=', begin), end);
        params.emplace_back(Span {begin, equals}, Span {std::min(equals + 1, end), end});
        begin = end + 1;
    }
    return params;
}

UriParts partsOf(const std::string& uri)
{
    UriParts parts;
    const std::size_t start = schemeLength(uri);
    const std::size_t libpqEnd = uri.find_first_of("@/", start);
    const std::size_t query = uri.find('?', libpqEnd != std::string::npos && uri[libpqEnd] == '@' ? libpqEnd : start);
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
    parts.params = paramsOf(uri, *parts.query);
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

// Whether libpq's reading took part of the user part for a port, as it
// does with a password holding a raw '/' (postgresql://u:pa/ss@h): a port
// that is not a list of numbers.
bool readsAPortFromAPassword(const PQconninfoOption* options)
{
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (std::strcmp(o->keyword, "port") == 0 && o->val != nullptr) {
            return std::strspn(o->val, "0123456789,") != std::strlen(o->val);
        }
    }
    return false;
}

// Where the secrets of `uri` are, as libpq reads it: the password of the
// user part and the value of every parameter whose key libpq decodes to a
// secret option; empty when libpq cannot read the URI or its reading may
// have put a password elsewhere.
std::optional<std::vector<Span>> secretSpans(const std::string& uri)
{
    const Options options = parsedOptions(uri);
    if (!options || readsAPortFromAPassword(options.get())) {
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

// What is hidden of a URI: its secrets, or where libpq's reading cannot
// place them, everything from the scheme to the last '@' and the whole
// query after it.
struct Masking {
    std::vector<Span> spans;
    // Whether the spans are the whole user part and query.
    bool whole = false;
};

Masking maskingOf(const std::string& uri)
{
    // libpq's reading of the masked text is the check: a secret it still
    // finds there, however it was spelt, masks the whole.
    if (const std::optional<std::vector<Span>> spans = secretSpans(uri)) {
        if (holdsOnlyMasks(withSpansMasked(uri, *spans))) {
            return Masking {*spans, false};
        }
    }
    Masking whole {{}, true};
    const std::size_t start = schemeLength(uri);
    const std::size_t at = uri.rfind('@');
    const bool userPart = at != std::string::npos && at >= start;
    if (userPart) {
        whole.spans.emplace_back(start, at);
    }
    const std::size_t query = uri.find('?', userPart ? at : start);
    if (query != std::string::npos) {
        whole.spans.emplace_back(query + 1, uri.size());
    }
    return whole;
}

// `secret` cut where libpq cuts a URI into parts, so that a message naming
// one of them (a password with a raw '/' read as a port) is caught.
std::vector<std::string> piecesOf(const std::string& secret)
{
    std::vector<std::string> pieces;
    for (std::size_t begin = 0; begin < secret.size();) {
        const std::size_t end = std::min(secret.find_first_of("/@:?&=,#[] \t", begin), secret.size());
        if (end > begin) {
            pieces.push_back(secret.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return pieces;
}

bool isWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// `text` with every `what` in it replaced by `by`; with `wordsOnly` only
// where no letter or digit is beside it.
void replaceAll(std::string& text, const std::string& what, const std::string& by, bool wordsOnly = false)
{
    if (what.empty()) {
        return;
    }
    for (std::size_t at = text.find(what); at != std::string::npos;) {
        const std::size_t after = at + what.size();
        if (wordsOnly
            && ((at > 0 && isWordCharacter(text[at - 1])) || (after < text.size() && isWordCharacter(text[after])))) {
            at = text.find(what, at + 1);
            continue;
        }
        text.replace(at, what.size(), by);
        at = text.find(what, at + by.size());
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
    return isPostgresUri(target) ? withSpansMasked(target, maskingOf(target).spans) : target;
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
    const std::string masked = maskedTarget(target);
    replaceAll(message, target, masked);
    replaceAll(message, connectionUri(target), masked);
    const Masking masking = maskingOf(target);
    std::vector<Span> spans = masking.spans;
    if (masking.whole && !spans.empty() && spans.back().second == target.size()) {
        // Any value of a URI libpq cannot read may be the secret its
        // complaint quotes.
        const std::vector<std::pair<Span, Span>> params = paramsOf(target, spans.back());
        spans.pop_back();
        for (const auto& [key, value] : params) {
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
    std::vector<std::string> pieces;
    for (const std::string& secret : secrets) {
        for (std::string& piece : piecesOf(secret)) {
            pieces.push_back(std::move(piece));
        }
    }
    // The longest first, so that no part of a longer one is left.
    const auto longestFirst = [](const std::string& a, const std::string& b) { return a.size() > b.size(); };
    std::sort(secrets.begin(), secrets.end(), longestFirst);
    std::sort(pieces.begin(), pieces.end(), longestFirst);
    for (const std::string& secret : secrets) {
        replaceAll(message, secret, mask);
    }
    for (const std::string& piece : pieces) {
        replaceAll(message, piece, mask, true);
    }
    return message;
}

} // namespace qddash
