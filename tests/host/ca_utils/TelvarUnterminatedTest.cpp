// The comment or string that a TELVAR text leaves open, found by the scan the
// counts make, and the line of the code where it opens.

#include "host/ca_utils/TelvarCounts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using metric::ca_utils::findUnterminated;
using Construct = metric::ca_utils::Unterminated::Construct;

// Runs findUnterminated over a table of texts and checks which construct it reports as open and on
// which line that construct begins. Character literals are never reported, because they end with
// their line at the latest.
TEST(TelvarUnterminated, NamesTheConstructLeftOpenAndItsLine)
{
    const struct {
        const char* why;
        std::string code;
        Construct open;
        std::size_t line;
    } cases[] = {
        {"closed constructs", "s = \"a\" # c\n#= x =#\nt = \"\"\"q\"\"\"", Construct::None, 0},
        {"a character literal ends with its line", "c = 'a\nd = 1", Construct::None, 0},
        {"a transpose is no literal", "w = v'\n", Construct::None, 0},
        {"string", "x = 1\ny = \"abc\nz", Construct::String, 2},
        {"an escaped quote does not close", "s = \"a\\\"", Construct::String, 1},
        {"a quote in a comment opens nothing", "# \"\nx = 1", Construct::None, 0},
        {"nested block comment", "a\r\nb #= #= =#\nc", Construct::BlockComment, 2},
        {"lone CR ends a line", "a\rb\r\"\"\"x", Construct::TripleString, 3},
        {"from the issue", "@@@ }}} ((( if if if \"unterminated", Construct::String, 1},
        {"UTF-8 before the quote", "\xC3\xA9\xC2\xA0'\n\"x", Construct::String, 2},
    };
    for (const auto& c : cases) {
        const std::optional<metric::ca_utils::Unterminated> found = findUnterminated(c.code);
        if (c.open == Construct::None) {
            EXPECT_FALSE(found) << c.why;
            continue;
        }
        // Stops the test here when nothing was found, because the next two checks dereference the
        // result.
        ASSERT_TRUE(found) << c.why;
        EXPECT_EQ(found->open, c.open) << c.why;
        EXPECT_EQ(found->line, c.line) << c.why;
    }
}

} // namespace
