// The one escaping of the page's data: every text must come out as a JSON
// string that reads back as the same text and that nothing in an HTML
// script block can take for markup.

#include "dashboard/page/PageJson.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using qddash::pageJsonString;

struct Case {
    const char* why;
    std::string text;
    // The whole JSON string, its surrounding quotes included.
    std::string expected;
};

// GoogleTest prints a parameter through this operator, so a failing case is named by its reason.
std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.why;
}

class PageJsonString : public testing::TestWithParam<Case> { };

TEST_P(PageJsonString, EscapesWhatCouldEndTheBlock)
{
    EXPECT_EQ(pageJsonString(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageJsonString,
    testing::Values(Case {"plain text stays", "plant/ctrl 1", R"("plant/ctrl 1")"},
                    Case {"a closing script tag", "</script>", R"("\u003c/script\u003e")"},
                    Case {"upper case is no way out", "</SCRIPT >", R"("\u003c/SCRIPT \u003e")"},
                    Case {"a comment opener", "<!--", R"("\u003c!--")"}, Case {"an entity", "&lt;", R"("\u0026lt;")"},
                    Case {"quotes and backslashes", "a\"b\\c'", R"("a\"b\\c'")"},
                    Case {"control characters", "a\nb\tc\x01", R"("a\nb\tc\u0001")"},
                    Case {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
                    Case {"their neighbour U+2027 is left as it is", "a\u2027b", "\"a\u2027b\""},
                    Case {"other UTF-8 stays as it is", "Ventil\u00fc \U0001F6B0", "\"Ventil\u00fc \U0001F6B0\""},
                    Case {"a byte that is not UTF-8 becomes U+FFFD", "a\xFF", "\"a\uFFFD\""},
                    Case {"a separator cut short is not UTF-8", "a\xE2\x80", "\"a\uFFFD\""}));

TEST(PageJson, ReadsBackAsTheTextWithNothingAScriptBlockEnds)
{
    // The final piece already holds a backslash, which must be escaped itself to come back as one
    // backslash and not merge with the slash after it.
    const std::string hostile = "</script><script>alert(1)</script><!-- </style> & \"' \u2028\u2029 <\\/script>";
    const std::string json = pageJsonString(hostile);
    // Escaping must lose nothing: an ordinary JSON parser has to restore the exact text, while the
    // checks below look at the raw output.
    EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), hostile);
    EXPECT_EQ(json.find_first_of("<>&"), std::string::npos);
    // Searches for the separator's UTF-8 bytes, so its escaped spelling does not count as a match.
    EXPECT_EQ(json.find("\u2028"), std::string::npos);
    EXPECT_EQ(json.find("\u2029"), std::string::npos);
}

} // namespace
