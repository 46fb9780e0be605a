// Where the program's readers place a fault: the model's and the limits
// file's count lines and columns by one rule, clang's (a line ends at LF, CR
// LF or a lone CR; a column counts bytes, a tab as one), over every kind of
// line end and line.

#include "tests/tools/DashboardProcess.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using qdtest::dashboard;
using qdtest::Outcome;
using qdtest::Scratch;
using testing::HasSubstr;

struct Placed {
    const char* why;
    // Ends each of the two lines before the fault's.
    std::string lineEnd;
    // Stands before the faulty key on its line: blanks, or an entry that is
    // a limit, an unknown key for the model.
    std::string lead;
    const char* position;
};

std::ostream& operator<<(std::ostream& out, const Placed& c)
{
    return out << c.why;
}

class DashboardFaultPositions : public testing::TestWithParam<Placed> {
protected:
    // The text of the two lines, then `lead` and the entry `last`.
    static std::string text(const std::string& first, const std::string& last)
    {
        const Placed& c = GetParam();
        return "{" + first + "," + c.lineEnd + c.lineEnd + c.lead + last + "}";
    }

    Scratch scratch_;
};

TEST_P(DashboardFaultPositions, AreCountedAlikeByBothReaders)
{
    const std::string position = GetParam().position;
    const std::string model = scratch_.write("model.json", text(R"("artifacts": [])", R"("colour": 1)"));
    const Outcome read = dashboard({"run", model});
    EXPECT_EQ(read.status, 2);
    EXPECT_THAT(read.err, HasSubstr(model + ":" + position + ": colour: unknown key\n"));

    const std::string good = scratch_.write("good.json", R"({"artifacts": [{"id": "a", "type": "t"}]})");
    const std::string limits = scratch_.write(
        "limits.json", text(R"("qdcomp.LayerDepth": {"max": 1})", R"("qdcomp.LayerDepth": {"max": 2})"));
    const Outcome limited = dashboard({"run", good, "--limits", limits});
    EXPECT_EQ(limited.status, 2);
    EXPECT_THAT(
        limited.err,
        HasSubstr(limits + ":" + position + ": duplicate limit for \"qdcomp.LayerDepth\" (the first at 1:2)\n"));
}

const Placed placedFaults[] = {
    {"line feeds", "\n", "", "3:1"},
    {"carriage returns and line feeds", "\r\n", "", "3:1"},
    {"carriage returns alone", "\r", "", "3:1"},
    {"a line feed, a carriage return: then read as LF, CR LF, CR", "\n\r", "", "4:1"},
    {"tabs count one column each", "\n", "\t\t", "3:3"},
    {"a character of two bytes counts two", "\n", "\"\xC3\xA9\": {\"max\": 1}, ", "3:19"},
    {"a character of four bytes after a tab", "\r\n", "\t\"\xF0\x9F\x92\xA7\": {\"max\": 1}, ", "3:22"},
};

INSTANTIATE_TEST_SUITE_P(Table, DashboardFaultPositions, testing::ValuesIn(placedFaults));

} // namespace
