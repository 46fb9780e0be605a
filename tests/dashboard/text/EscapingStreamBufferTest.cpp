// The escaping of a stream's control characters: every one but the line
// feed, a C1 character too when a write ends between its two bytes.
#include "dashboard/text/EscapingStreamBuffer.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Writes {
    const char* why;
    std::vector<std::string> pieces;
    std::string shown;
};

std::ostream& operator<<(std::ostream& out, const Writes& c)
{
    return out << c.why;
}

class EscapingStreamBuffer : public testing::TestWithParam<Writes> { };

TEST_P(EscapingStreamBuffer, PassesTheTextOnWithoutCommands)
{
    std::ostringstream target;
    {
        const qddash::EscapingStreamBuffer escaping(target);
        for (const std::string& piece : GetParam().pieces) {
            target << piece;
        }
    }
    EXPECT_EQ(target.str(), GetParam().shown);
    // The stream has its own buffer back.
    target << "\x1b";
    EXPECT_EQ(target.str(), GetParam().shown + "\x1b");
}

INSTANTIATE_TEST_SUITE_P(
    Table, EscapingStreamBuffer,
    testing::Values(Writes {"lines kept, '%' left", {"50% done\nnext\n"}, "50% done\nnext\n"},
                    Writes {"a title, a bell, a tab, a return", {"\x1b]0;x\x07\t\r"}, "%1B]0;x%07%09%0D"},
                    Writes {"DEL and C1 CSI",
                            {"\x7f\xc2\x9b"
                             "31m"},
                            "%7F%C2%9B31m"},
                    Writes {"C1 split between two writes",
                            {"a\xc2",
                             "\x9b"
                             "b"},
                            "a%C2%9Bb"},
                    Writes {"a lead byte before another character", {"\xc2", "\xa9"}, "\xc2\xa9"},
                    Writes {"a lead byte last of all, passed at the flush", {"a\xc2"}, "a\xc2"}));

} // namespace
