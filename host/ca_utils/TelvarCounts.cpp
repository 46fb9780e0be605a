#include "host/ca_utils/TelvarCounts.hpp"

#include <array>
#include <cstddef>
#include <optional>

namespace metric::ca_utils {
namespace {

// What a code unit starts when the scanner meets it in code.
enum class Kind : std::uint8_t {
    Other, // a visible character with no meaning of its own here
    Space,
    Terminator, // LF or CR
    IdentifierStart, // a letter or '_' (units of 0x80 and above are classified apart)
    // A digit or '!': the run of identifier characters it starts is no identifier, so
    // neither "2if" nor "!if" holds a keyword.
    RunStart,
    Hash,
    Quote,
    Apostrophe,
    Ampersand,
    Bar,
    Question,
};

struct Unit {
    Kind kind = Kind::Other;
    bool inRun = false; // continues an identifier or number run
    bool beforeTranspose = false; // a ' right after it is the transpose operator
};

constexpr std::array<Unit, 128> makeAsciiTable()
{
    std::array<Unit, 128> table {};
    for (int c = 0; c < 128; ++c) {
        Unit& u = table[c];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || c == '_') {
            u.kind = Kind::IdentifierStart;
        } else if (digit || c == '!') {
            u.kind = Kind::RunStart;
        }
        u.inRun = letter || digit || c == '_' || c == '!';
        u.beforeTranspose = letter || digit || c == '_' || c == ')' || c == ']' || c == '}' || c == '.' || c == '\'';
    }
    for (const char c : {' ', '\t', '\v', '\f'}) {
        table[static_cast<unsigned char>(c)].kind = Kind::Space;
    }
    table['\n'].kind = Kind::Terminator;
    table['\r'].kind = Kind::Terminator;
    table['#'].kind = Kind::Hash;
    table['"'].kind = Kind::Quote;
    table['\''].kind = Kind::Apostrophe;
    table['&'].kind = Kind::Ampersand;
    table['|'].kind = Kind::Bar;
    table['?'].kind = Kind::Question;
    return table;
}

constexpr std::array<Unit, 128> kAscii = makeAsciiTable();
constexpr char16_t kNoBreakSpace = 0x00A0;

// Units of 0x80 and above are identifier characters, except the no-break
// space, which is white space.
inline Kind kindOf(char16_t c)
{
    if (c < 128) {
        return kAscii[c].kind;
    }
    return c == kNoBreakSpace ? Kind::Space : Kind::IdentifierStart;
}

inline bool inRun(char16_t c)
{
    return c < 128 ? kAscii[c].inRun : c != kNoBreakSpace;
}

inline bool beforeTranspose(char16_t c)
{
    return c < 128 ? kAscii[c].beforeTranspose : c != kNoBreakSpace;
}

inline bool isTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

inline bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == kNoBreakSpace;
}

template <typename Char>
inline bool isKeyword(const Char* s, std::ptrdiff_t length)
{
    switch (length) {
    case 2:
        return s[0] == u'i' && s[1] == u'f';
    case 3:
        return s[0] == u'f' && s[1] == u'o' && s[2] == u'r';
    case 4:
        return s[0] == u'c' && s[1] == u'a' && s[2] == u's' && s[3] == u'e';
    case 5:
        return (s[0] == u'w' && s[1] == u'h' && s[2] == u'i' && s[3] == u'l' && s[4] == u'e')
            || (s[0] == u'c' && s[1] == u'a' && s[2] == u't' && s[3] == u'c' && s[4] == u'h');
    case 6:
        return s[0] == u'e' && s[1] == u'l' && s[2] == u's' && s[3] == u'e' && s[4] == u'i' && s[5] == u'f';
    default:
        return false;
    }
}

enum class Count { Decisions, EffectiveLines };

// The construct a scan ended in, and where it opened.
struct ScanEnd {
    Unterminated::Construct open = Unterminated::Construct::None;
    std::ptrdiff_t openedAt = 0;
};

// One left-to-right pass over [begin, end). Each state has its own loop and
// leaves it by goto when the construct it scans ends; the only state carried
// between units is the block-comment depth and, for effective lines, whether
// the current line has shown code yet. Whether a ' is a transpose is read
// from the unit before it: in code that unit is always code itself or the
// closing mark of a construct, so it decides exactly as the rule says.
// `Char` is char16_t, or unsigned char for UTF-8: the constructs' marks are
// all ASCII, so both find the same constructs (counts of UTF-8 are not
// given out).
template <Count count, typename Char>
std::uint64_t scan(const Char* const begin, const Char* const end, ScanEnd* scanEnd = nullptr)
{
    constexpr bool lines = count == Count::EffectiveLines;
    std::uint64_t total = 0;
    bool lineHasCode = false;
    std::size_t depth = 0;
    const Char* p = begin;
    const Char* opened = begin;

    const auto endLine = [&] {
        if constexpr (lines) {
            total += lineHasCode ? 1 : 0;
        }
        lineHasCode = false;
        // CR LF is one terminator.
        p += (*p == u'\r' && p + 1 < end && p[1] == u'\n') ? 2 : 1;
    };

code:
    while (p < end) {
        const char16_t c = *p;
        switch (kindOf(c)) {
        case Kind::Space:
            ++p;
            break;
        case Kind::Terminator:
            endLine();
            break;
        case Kind::IdentifierStart: {
            const Char* const start = p;
            ++p;
            while (p < end && inRun(*p)) {
                ++p;
            }
            if constexpr (lines) {
                lineHasCode = true;
            } else {
                total += isKeyword(start, p - start) ? 1 : 0;
            }
            break;
        }
        case Kind::RunStart:
            ++p;
            while (p < end && inRun(*p)) {
                ++p;
            }
            lineHasCode = true;
            break;
        case Kind::Hash:
            if (p + 1 < end && p[1] == u'=') {
                opened = p;
                p += 2;
                depth = 1;
                goto blockComment;
            }
            // A line comment: its terminator ends the line in code.
            ++p;
            while (p < end && !isTerminator(*p)) {
                ++p;
            }
            break;
        case Kind::Quote:
            lineHasCode = true;
            opened = p;
            if (end - p >= 3 && p[1] == u'"' && p[2] == u'"') {
                p += 3;
                goto tripleString;
            }
            ++p;
            goto string;
        case Kind::Apostrophe:
            lineHasCode = true;
            if (p != begin && beforeTranspose(p[-1])) {
                ++p;
                break;
            }
            ++p;
            goto characterLiteral;
        case Kind::Ampersand:
        case Kind::Bar:
            lineHasCode = true;
            if (p + 1 < end && p[1] == c) {
                total += lines ? 0 : 1;
                p += 2;
            } else {
                ++p;
            }
            break;
        case Kind::Question:
            lineHasCode = true;
            total += lines ? 0 : 1;
            ++p;
            break;
        case Kind::Other:
            lineHasCode = true;
            ++p;
            break;
        }
    }
    goto done;

blockComment:
    while (p < end) {
        const char16_t c = *p;
        if (c == u'#') {
            if (p + 1 < end && p[1] == u'=') {
                ++depth;
                p += 2;
            } else {
                ++p;
            }
        } else if (c == u'=') {
            if (p + 1 < end && p[1] == u'#') {
                p += 2;
                if (--depth == 0) {
                    goto code;
                }
            } else {
                ++p;
            }
        } else if (lines && isTerminator(c)) {
            endLine();
        } else {
            ++p;
        }
    }
    if (scanEnd != nullptr) {
        *scanEnd = ScanEnd {Unterminated::Construct::BlockComment, opened - begin};
    }
    goto done;

string:
    while (p < end) {
        const char16_t c = *p;
        if (c == u'"') {
            lineHasCode = true;
            ++p;
            goto code;
        }
        if (isTerminator(c)) {
            endLine();
        } else if (c == u'\\') {
            // The escape takes the next unit unless that ends the line.
            lineHasCode = true;
            ++p;
            if (p < end && !isTerminator(*p)) {
                ++p;
            }
        } else {
            lineHasCode = lineHasCode || !isSpace(c);
            ++p;
        }
    }
    if (scanEnd != nullptr) {
        *scanEnd = ScanEnd {Unterminated::Construct::String, opened - begin};
    }
    goto done;

tripleString:
    while (p < end) {
        const char16_t c = *p;
        if (c == u'"' && end - p >= 3 && p[1] == u'"' && p[2] == u'"') {
            lineHasCode = true;
            p += 3;
            goto code;
        }
        if (isTerminator(c)) {
            endLine();
        } else {
            lineHasCode = lineHasCode || !isSpace(c);
            ++p;
        }
    }
    if (scanEnd != nullptr) {
        *scanEnd = ScanEnd {Unterminated::Construct::TripleString, opened - begin};
    }
    goto done;

characterLiteral:
    // The opening ' already made the line effective, and the literal never
    // passes the end of its line.
    while (p < end) {
        const char16_t c = *p;
        if (c == u'\'') {
            ++p;
            goto code;
        }
        if (isTerminator(c)) {
            goto code;
        }
        ++p;
        if (c == u'\\' && p < end && !isTerminator(*p)) {
            ++p;
        }
    }

done:
    if constexpr (lines) {
        total += lineHasCode ? 1 : 0;
    }
    return total;
}

} // namespace

std::optional<Unterminated> findUnterminated(std::string_view code)
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(code.data());
    ScanEnd scanEnd;
    scan<Count::Decisions>(begin, begin + code.size(), &scanEnd);
    if (scanEnd.open == Unterminated::Construct::None) {
        return std::nullopt;
    }
    // Lines end at LF, CR LF or a lone CR.
    std::size_t line = 1;
    for (std::ptrdiff_t i = 0; i < scanEnd.openedAt; ++i) {
        if (code[i] == '\n' || (code[i] == '\r' && (i + 1 == scanEnd.openedAt || code[i + 1] != '\n'))) {
            ++line;
        }
    }
    return Unterminated {scanEnd.open, line};
}

std::uint64_t getDecisionCount(const std::u16string& code)
{
    return scan<Count::Decisions>(code.data(), code.data() + code.size());
}

std::uint64_t getELOC(const std::u16string& code)
{
    return scan<Count::EffectiveLines>(code.data(), code.data() + code.size());
}

} // namespace metric::ca_utils
