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

// Three separate answers, because they overlap: '!' continues a run but a ' after it opens a
// literal, while ')' is Kind::Other and still makes a following ' a transpose.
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
    // Only kind changes from here on, so the apostrophe keeps its beforeTranspose from the loop
    // and both marks in a'' are transposes.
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
    // UTF-16 units are judged singly and never decoded, so a lone surrogate is just one more
    // identifier character.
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

// Takes a whole run, so "elseif" is one match and the "if" inside it does not count again. The
// length is checked before any unit is read, which keeps each index inside the run.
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

// DecisionAt counts decisions up to the one asked for, and stops there.
enum class Count { Decisions, EffectiveLines, DecisionAt };

// The construct a scan ended in, and where it opened.
struct ScanEnd {
    Unterminated::Construct open = Unterminated::Construct::None;
    // In units from the start of the text, so in bytes for UTF-8; it has a meaning only when open
    // is not None.
    std::ptrdiff_t openedAt = 0;
};

// One left-to-right pass, a loop per construct that returns the construct
// after it. A ' is a transpose when the unit before it says so: in code that
// unit is code or a construct's closing mark. `Char` is char16_t or, for
// UTF-8, unsigned char: every mark is ASCII.
template <Count count, typename Char>
class Scanner {
public:
    Scanner(const Char* begin, const Char* end) : begin_(begin), end_(end), p_(begin) { }

    // Where the `n`-th decision begins (Count::DecisionAt); run() stops there.
    void stopAtDecision(std::uint64_t n) { wanted_ = n; }
    const Char* decisionFound() const { return found_; }

    // A loop that reaches the end of the text returns its own mode, so mode_ is left naming the
    // construct that was still open. That also holds when the opening mark is the last thing in
    // the text, as mode_ is stored before the condition is tested again.
    std::uint64_t run()
    {
        while (p_ < end_) {
            switch (mode_) {
            case Mode::Code:
                mode_ = code();
                break;
            case Mode::BlockComment:
                mode_ = blockComment();
                break;
            case Mode::String:
                mode_ = string();
                break;
            case Mode::TripleString:
                mode_ = tripleString();
                break;
            case Mode::CharacterLiteral:
                mode_ = characterLiteral();
                break;
            }
        }
        // The last line has no terminator to take it through endLine. For "a\nb", endLine adds 1
        // and this adds 1; after a final terminator the flag is already cleared and this adds 0.
        if constexpr (lines) {
            total_ += lineHasCode_ ? 1 : 0;
        }
        return total_;
    }

    // The comment or string the scan ended in, and where it opened.
    ScanEnd scanEnd() const
    {
        switch (mode_) {
        case Mode::BlockComment:
            return {Unterminated::Construct::BlockComment, opened_ - begin_};
        case Mode::String:
            return {Unterminated::Construct::String, opened_ - begin_};
        case Mode::TripleString:
            return {Unterminated::Construct::TripleString, opened_ - begin_};
        default:
            return {};
        }
    }

private:
    enum class Mode : std::uint8_t { Code, BlockComment, String, TripleString, CharacterLiteral };
    static constexpr bool lines = count == Count::EffectiveLines;
    static constexpr bool locating = count == Count::DecisionAt;

    // A decision that began at `at`, the scan already past it.
    void decided(const Char* at)
    {
        ++total_;
        if constexpr (locating) {
            if (total_ == wanted_) {
                found_ = at;
                p_ = end_;
            }
        }
    }

    // Needs p_ on a terminator, as it reads *p_ without a bounds check. The loops for comments and
    // strings call it too, so that each line they span is settled separately.
    void endLine()
    {
        if constexpr (lines) {
            total_ += lineHasCode_ ? 1 : 0;
        }
        lineHasCode_ = false;
        // CR LF is one terminator.
        p_ += (*p_ == u'\r' && p_ + 1 < end_ && p_[1] == u'\n') ? 2 : 1;
    }

    void skipRun()
    {
        while (p_ < end_ && inRun(*p_)) {
            ++p_;
        }
    }

    // An identifier or keyword; a keyword is a decision.
    void identifier()
    {
        const Char* const start = p_;
        ++p_;
        skipRun();
        if constexpr (lines) {
            lineHasCode_ = true;
        } else if constexpr (locating) {
            if (isKeyword(start, p_ - start)) {
                decided(start);
            }
        } else {
            total_ += isKeyword(start, p_ - start) ? 1 : 0;
        }
    }

    // `c` (& or |) at p_: doubled, it is a decision.
    void logicalOperator(char16_t c)
    {
        lineHasCode_ = true;
        if (p_ + 1 < end_ && p_[1] == c) {
            p_ += 2;
            if constexpr (!lines) {
                decided(p_ - 2);
            }
        } else {
            ++p_;
        }
    }

    Mode code()
    {
        while (p_ < end_) {
            const char16_t c = *p_;
            switch (kindOf(c)) {
            case Kind::Space:
                ++p_;
                break;
            case Kind::Terminator:
                endLine();
                break;
            case Kind::IdentifierStart:
                identifier();
                break;
            case Kind::RunStart:
                ++p_;
                skipRun();
                lineHasCode_ = true;
                break;
            case Kind::Hash:
                if (p_ + 1 < end_ && p_[1] == u'=') {
                    opened_ = p_;
                    p_ += 2;
                    depth_ = 1;
                    return Mode::BlockComment;
                }
                // A line comment: its terminator ends the line in code.
                ++p_;
                while (p_ < end_ && !isTerminator(*p_)) {
                    ++p_;
                }
                break;
            case Kind::Quote:
                lineHasCode_ = true;
                opened_ = p_;
                if (end_ - p_ >= 3 && p_[1] == u'"' && p_[2] == u'"') {
                    p_ += 3;
                    return Mode::TripleString;
                }
                ++p_;
                return Mode::String;
            case Kind::Apostrophe:
                lineHasCode_ = true;
                if (p_ != begin_ && beforeTranspose(p_[-1])) {
                    ++p_;
                    break;
                }
                ++p_;
                return Mode::CharacterLiteral;
            case Kind::Ampersand:
            case Kind::Bar:
                logicalOperator(c);
                break;
            case Kind::Question:
                lineHasCode_ = true;
                ++p_;
                if constexpr (!lines) {
                    decided(p_ - 1);
                }
                break;
            case Kind::Other:
                lineHasCode_ = true;
                ++p_;
                break;
            }
        }
        return Mode::Code;
    }

    // Comments nest: "#= a #= b =# c =#" takes depth_ through 1, 2, 1 and 0, and only the last
    // mark leads back to code. Nothing here sets lineHasCode_, so a line wholly inside a comment
    // is not effective.
    Mode blockComment()
    {
        while (p_ < end_) {
            const char16_t c = *p_;
            if (c == u'#') {
                if (p_ + 1 < end_ && p_[1] == u'=') {
                    ++depth_;
                    p_ += 2;
                } else {
                    ++p_;
                }
            } else if (c == u'=') {
                if (p_ + 1 < end_ && p_[1] == u'#') {
                    p_ += 2;
                    if (--depth_ == 0) {
                        return Mode::Code;
                    }
                } else {
                    ++p_;
                }
            } else if (lines && isTerminator(c)) {
                // Without this, "x #=" on one line and "=# y" on the next would count as one
                // effective line instead of two.
                endLine();
            } else {
                ++p_;
            }
        }
        return Mode::BlockComment;
    }

    Mode string()
    {
        while (p_ < end_) {
            const char16_t c = *p_;
            if (c == u'"') {
                lineHasCode_ = true;
                ++p_;
                return Mode::Code;
            }
            if (isTerminator(c)) {
                endLine();
            } else if (c == u'\\') {
                // The escape takes the next unit unless that ends the line.
                lineHasCode_ = true;
                ++p_;
                // A terminator is left for the next turn to pass to endLine; if it were swallowed
                // here, two lines would count as one.
                if (p_ < end_ && !isTerminator(*p_)) {
                    ++p_;
                }
            } else {
                lineHasCode_ = lineHasCode_ || !isSpace(c);
                ++p_;
            }
        }
        return Mode::String;
    }

    Mode tripleString()
    {
        while (p_ < end_) {
            const char16_t c = *p_;
            // One or two quotes are content. The length test comes before p_[1] and p_[2] are
            // read, so neither can lie past the end.
            if (c == u'"' && end_ - p_ >= 3 && p_[1] == u'"' && p_[2] == u'"') {
                lineHasCode_ = true;
                p_ += 3;
                return Mode::Code;
            }
            if (isTerminator(c)) {
                endLine();
            } else {
                lineHasCode_ = lineHasCode_ || !isSpace(c);
                ++p_;
            }
        }
        return Mode::TripleString;
    }

    // The opening ' already made the line effective, and the literal never
    // passes the end of its line.
    Mode characterLiteral()
    {
        while (p_ < end_) {
            const char16_t c = *p_;
            if (c == u'\'') {
                ++p_;
                return Mode::Code;
            }
            if (isTerminator(c)) {
                // The terminator is not consumed, so that code() settles the line. An unclosed '
                // therefore hides at most the rest of its own line.
                return Mode::Code;
            }
            ++p_;
            // In '\'' the backslash takes the next ' with it, and the last one closes the literal.
            if (c == u'\\' && p_ < end_ && !isTerminator(*p_)) {
                ++p_;
            }
        }
        return Mode::CharacterLiteral;
    }

    const Char* const begin_;
    const Char* const end_;
    const Char* p_;
    const Char* opened_ = begin_;
    Mode mode_ = Mode::Code;
    std::uint64_t total_ = 0;
    std::uint64_t wanted_ = 0;
    const Char* found_ = nullptr;
    std::size_t depth_ = 0;
    bool lineHasCode_ = false;
};

// The line, from 1, that the unit `offset` of `code` is on: lines end at
// LF, CR LF or a lone CR.
template <typename Char>
std::size_t lineAt(const Char* code, std::ptrdiff_t offset)
{
    std::size_t line = 1;
    for (std::ptrdiff_t i = 0; i < offset; ++i) {
        if (code[i] == '\n' || (code[i] == '\r' && (i + 1 == offset || code[i + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

} // namespace

std::optional<Unterminated> findUnterminated(std::string_view code)
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(code.data());
    Scanner<Count::Decisions, unsigned char> scanner(begin, begin + code.size());
    scanner.run();
    const ScanEnd scanEnd = scanner.scanEnd();
    if (scanEnd.open == Unterminated::Construct::None) {
        return std::nullopt;
    }
    return Unterminated {scanEnd.open, lineAt(code.data(), scanEnd.openedAt)};
}

std::optional<std::size_t> findDecisionLine(const std::u16string& code, std::uint64_t n)
{
    if (n == 0) {
        return std::nullopt;
    }
    Scanner<Count::DecisionAt, char16_t> scanner(code.data(), code.data() + code.size());
    scanner.stopAtDecision(n);
    scanner.run();
    if (scanner.decisionFound() == nullptr) {
        return std::nullopt;
    }
    return lineAt(code.data(), scanner.decisionFound() - code.data());
}

// "if a && b" followed by "x ? 1 : 2" gives 3, for the if, the && and the ?. Empty text gives 0.
std::uint64_t getDecisionCount(const std::u16string& code)
{
    return Scanner<Count::Decisions, char16_t>(code.data(), code.data() + code.size()).run();
}

// The four lines "x = 1", an empty one, "# note" and "y" give 2.
std::uint64_t getELOC(const std::u16string& code)
{
    return Scanner<Count::EffectiveLines, char16_t>(code.data(), code.data() + code.size()).run();
}

} // namespace metric::ca_utils
