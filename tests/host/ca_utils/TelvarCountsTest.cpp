// The TELVAR counts: effective lines and decisions over the lexical rules of the text
// (comments and their nesting, strings, triple strings, character literals against the
// transpose, escapes, line terminators and unterminated constructs), and the line a
// decision is on.
#include "host/ca_utils/TelvarCounts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace {

using metric::ca_utils::findDecisionLine;
using metric::ca_utils::getDecisionCount;
using metric::ca_utils::getELOC;

// Feeds small TELVAR texts to the two counters and compares the results with counts worked out by
// hand. Both suites use the same row type, and their first eight texts are the same, so one text
// can be compared under both counts. The remaining rows go through the lexical rules one at a
// time, because both counts depend on knowing where a comment, string or character literal begins
// and ends. A mistake there shows up as code that is counted though hidden, or hidden though it
// should count.
struct CountCase {
    const char* why;
    std::u16string text;
    // Effective lines in the first suite, decisions in the second.
    std::uint64_t expected;
};

// Prints the reason for a failing row; without this operator gtest would show the bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const CountCase& c)
{
    return os << c.why;
}

// A fixture of its own, since a table is bound to its fixture: rows added here do not reach the
// decision test.
class EffectiveLines : public testing::TestWithParam<CountCase> { };

TEST_P(EffectiveLines, CountsLinesWithCodeOutsideComments)
{
    EXPECT_EQ(getELOC(GetParam().text), GetParam().expected);
}

// A line counts when something visible on it lies outside comments, and text inside strings is
// visible. In the row with a blank line inside a string, four lines hold the opening quote,
// blanks, x and the closing quote, which gives 3. Two rows differ by one blank: in a'#= the quote
// is a transpose, so a block comment opens and hides the second line, giving 1; in a '#= the quote
// opens a literal that hides the #= up to the line's end, so b counts too, giving 2.
INSTANTIATE_TEST_SUITE_P(
    TelvarCounts, EffectiveLines,
    testing::Values(
        // The examples every reader of the rules gets.
        CountCase {"example: empty text", u"", 0},
        CountCase {"example: blank and comment lines", u"x = 1\n\n# note\ny = 2", 2},
        CountCase {"example: if chain", u"if a && b\n  c()\nelseif d\nend", 4},
        CountCase {"example: block comment ending mid-line", u"#= start\n if x\n=# y = 1", 1},
        CountCase {"example: string and transpose", u"s = \"if # not a comment\"\nt = x' # transpose, then comment", 2},
        CountCase {"example: literal, transposes, conditional", u"c = 'a' ; d = a'' ; e = x ? 1 : 2", 1},
        CountCase {"example: nested block comment", u"#= outer #= inner =# still comment =#\nwhile k\nend", 2},
        CountCase {"example: triple string", u"m = \"\"\"\nif\n\"\"\"", 3},
        // Lines and white space.
        CountCase {"a terminator at the end opens no line", u"x\n", 1},
        CountCase {"CR LF, lone CR and LF each end one line", u"a\r\nb\rc\nd", 4},
        CountCase {"white space alone is no code", u" \t\v\f\u00a0\n\u00a0", 0},
        CountCase {"a control character is visible", u"\x01", 1},
        CountCase {"a non-ASCII letter is visible", u"\u00e9", 1},
        // Comments.
        CountCase {"code before a line comment", u"x # c\n  # only a comment", 1},
        CountCase {"a line comment ends at a lone CR", u"# c\rx", 1},
        CountCase {"block comment spans lines", u"#= a\nb\nc =#", 0},
        CountCase {"code after the block comment on its last line", u"#= a\nb =# c", 1},
        CountCase {"code before a block comment", u"a #= b\nc =#", 1},
        CountCase {"nesting: the first =# closes only the inner level", u"#= #= =#\nx =#\ny", 1},
        CountCase {"#=# opens and does not close", u"#=# x\ny", 0},
        CountCase {"unterminated block comment runs to the end", u"#=\nx\ny", 0},
        // Strings and literals are code.
        CountCase {"a # inside a string is code", u"\"\n# not a comment\"", 2},
        CountCase {"a blank line inside a string is not effective", u"s = \"\n   \n  x\n\"", 3},
        CountCase {"an escaped quote does not end the string", u"\"\\\"\n#\"", 2},
        CountCase {"an escape before CR LF leaves one terminator", u"\"a\\\r\n\r\n b\"", 2},
        CountCase {"a triple string is closed only by three quotes", u"\"\"\" \" \n#= x\n\"\"\"", 3},
        CountCase {"an unterminated string runs to the end", u"\"\n\n x", 2},
        CountCase {"a transpose leaves the next # a comment", u"a'#= \n b =#", 1},
        CountCase {"a literal hides #= and ends at its line", u"a '#= \n b =#", 2},
        CountCase {"an escape does not carry a literal past its line", u"'\\\n# c", 1}));

// Takes the same rows as EffectiveLines but keeps a separate table, because expected means
// something else here.
class Decisions : public testing::TestWithParam<CountCase> { };

TEST_P(Decisions, CountsKeywordsAndOperatorsInCode)
{
    EXPECT_EQ(getDecisionCount(GetParam().text), GetParam().expected);
    // The scan that places a decision meets the same ones.
    const std::uint64_t count = GetParam().expected;
    EXPECT_EQ(findDecisionLine(GetParam().text, count).has_value(), count > 0);
    EXPECT_EQ(findDecisionLine(GetParam().text, count + 1), std::nullopt);
}

TEST(TelvarCounts, FindsTheLineOfADecision)
{
    const std::u16string chain = u"if a && b\n  c()\nelseif d\nend";
    const struct {
        const char* name;
        std::u16string text;
        std::uint64_t n;
        std::optional<std::size_t> line;
    } cases[] = {
        {"the first of two on a line", chain, 1, 1},
        {"an operator", chain, 2, 1},
        {"a later line", chain, 3, 3},
        {"past the last", chain, 4, std::nullopt},
        {"none is the 0th", u"if a", 0, std::nullopt},
        {"CR LF and a lone CR each end a line", u"x\r\ny\rz ? 1 : 2", 1, 3},
        {"comments and strings pass", u"# if\n#= while\n=# s = \"for\"\nwhile", 1, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findDecisionLine(c.text, c.n), c.line) << c.name;
    }
}

// Operators are taken from the left, two units at a time: ||| is || and a lone |, which counts
// once, while |||| counts twice, so that row gives 1 + 1 + 2 = 4. A triple string knows no
// escapes: after the three opening quotes come a quote and a backslash, then three quotes that
// close it, and the following if counts. For a single quote the unit before it decides: after a
// name, a number, a closing bracket, a dot or another closing quote it is a transpose, otherwise
// it opens a literal that hides what follows.
INSTANTIATE_TEST_SUITE_P(
    TelvarCounts, Decisions,
    testing::Values(
        CountCase {"example: empty text", u"", 0},
        CountCase {"example: blank and comment lines", u"x = 1\n\n# note\ny = 2", 0},
        CountCase {"example: if chain", u"if a && b\n  c()\nelseif d\nend", 3},
        CountCase {"example: block comment ending mid-line", u"#= start\n if x\n=# y = 1", 0},
        CountCase {"example: string and transpose", u"s = \"if # not a comment\"\nt = x' # transpose, then comment", 0},
        CountCase {"example: literal, transposes, conditional", u"c = 'a' ; d = a'' ; e = x ? 1 : 2", 1},
        CountCase {"example: nested block comment", u"#= outer #= inner =# still comment =#\nwhile k\nend", 1},
        CountCase {"example: triple string", u"m = \"\"\"\nif\n\"\"\"", 0},
        // Keywords.
        CountCase {"each keyword once", u"if elseif for while case catch", 6},
        CountCase {"words that are no decision", u"else switch default try end", 0},
        CountCase {"case-sensitive and whole runs only", u"If IF iff _if if_ if! elseif2", 0},
        CountCase {"a run starting with a digit is a number", u"2if 0for", 0},
        CountCase {"a run starting with ! is no identifier", u"!if", 0},
        CountCase {"a non-ASCII unit continues the identifier", u"if\u00e9 \u00e9if", 0},
        CountCase {"no-break space separates", u"if\u00a0for", 2},
        CountCase {"punctuation separates", u"x.if(for)[while]", 3},
        // Operators.
        CountCase {"&& and || each once, & and | alone not", u"a && b || c & d | e", 2},
        CountCase {"longest operator first", u"a ||| b &&& c |||| d", 4}, CountCase {"every ? counts", u"a ?? b", 2},
        // Where tokens are not code.
        CountCase {"a line comment ends at its line", u"# if && ?\nif", 1},
        CountCase {"code after a block comment", u"#= if =# if", 1},
        CountCase {"nested block comment", u"#= #= if =# for =# while", 1},
        CountCase {"unterminated block comment", u"#= if\nwhile", 0},
        CountCase {"an escaped quote stays in the string", u"\"a\\\" if\" while", 1},
        CountCase {"an escaped backslash ends before the quote", u"\"a\\\\\" if", 1},
        CountCase {"an empty string", u"\"\" if", 1}, CountCase {"a string spans lines", u"\"if\nwhile\" for", 1},
        CountCase {"an escape before LF leaves the string open", u"\"a\\\nif\" for", 1},
        CountCase {"a quote does not end a triple string", u"\"\"\" \" if \"\"\" for", 1},
        CountCase {"no escapes in a triple string", u"\"\"\"\\\"\"\" if", 1},
        CountCase {"four quotes open an unterminated triple string", u"\"\"\"\" if", 0},
        CountCase {"unterminated string", u"\"if", 0},
        // Character literals against the transpose.
        CountCase {"a literal hides ?", u"'?' ?", 1}, CountCase {"after a name, ' is a transpose", u"x'?", 1},
        CountCase {"after a space, ' opens a literal", u"x '?'", 0},
        CountCase {"after ), ], } and ., ' is a transpose", u"(a)'? b]'? c}'? d.'?", 4},
        CountCase {"after a number, ' is a transpose", u"2'?", 1},
        CountCase {"after a closing ', ' is a transpose", u"'a''? x''?", 2},
        CountCase {"after a non-ASCII letter, ' is a transpose", u"\u00e9'?", 1},
        CountCase {"after !, ' opens a literal", u"a!'?'", 0},
        CountCase {"after a string, ' opens a literal", u"\"s\"'?'", 0},
        CountCase {"an escaped ' stays in the literal", u"'\\'' if", 1},
        CountCase {"an unclosed literal ends at its line", u"'if ?\nif", 1},
        CountCase {"an escape does not take the CR LF", u"'\\\r\nif", 1},
        CountCase {"a literal at the start of a line", u"x\n'?'", 0}));

} // namespace
