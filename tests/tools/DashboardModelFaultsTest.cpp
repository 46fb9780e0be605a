// The program on models with faults: every fault named on a line of its own,
// in file order, at its line and column, with the nearest known key or id
// where one is close; exit status 2 and nothing run.

#include "tests/tools/DashboardProcess.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qdtest::dashboard;
using qdtest::Outcome;
using qdtest::Scratch;

// One row of the table: `model` is written to a scratch file and `errors` is compared with the
// whole of standard error, so a row must list its lines completely and in order. The path is not
// known until the file is written, hence the placeholder.
struct Faulty {
    const char* why;
    std::string model;
    // Standard error, with "bad.json" for the model's path.
    std::string errors;
};

// GoogleTest prints a parameter through this operator; without it a failing case would be shown as
// the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const Faulty& c)
{
    return out << c.why;
}

// `count` artifacts whose type is a number.
std::string manyWrongTypes(int count)
{
    std::string text = "{\"artifacts\": [";
    for (int i = 0; i < count; ++i) {
        // The first artifact follows a line feed, so artifact i stands on line i + 2 of the text.
        // The literal is wrapped in std::string because two plain character pointers cannot be
        // joined with +.
        text += (i == 0 ? "\n" : ",\n") + std::string(R"({"id": "a)") + std::to_string(i) + R"(", "type": 1})";
    }
    return text + "]}";
}

std::string moreFaultsLines(int shown)
{
    std::string lines;
    for (int i = 0; i < shown; ++i) {
        lines += "bad.json:" + std::to_string(i + 2) + ":" + std::to_string(i < 10 ? 22 : 23) + ": artifacts["
            + std::to_string(i) + "].type: expected a string, got 1\n";
    }
    return lines;
}

// An id of four megabytes, beside ids of a few bytes.
std::string longAndShortIds()
{
    // 4 << 20 is 4,194,304 bytes. The parent of "b" is that id and one byte more, hence the
    // 4194305 in the expected message: a near miss that gets no suggestion, while "nodf", one
    // letter from "node", does.
    const std::string id(std::size_t {4} << 20U, 'a');
    return "{\"artifacts\": [\n  {\"id\": \"" + id + "\", \"type\": \"t\"},\n  {\"id\": \"node\", \"type\": \"t\"},\n"
        + "  {\"id\": \"b\", \"type\": \"t\", \"parent\": \"" + id + "b\"},\n"
        + "  {\"id\": \"c\", \"type\": \"t\", \"parent\": \"nodf\"}]}";
}

// `depth` arrays, one in another, under an unknown key.
std::string nestedArrays(std::size_t depth)
{
    // The root object, the artifacts array and the artifact already make three levels, so 61
    // arrays reach 64 and are read. The first bracket is at column 46, so the 62nd, the first one
    // too deep, is at 46 + 61 = 107.
    return R"({"artifacts": [{"id": "a", "type": "t", "x": )" + std::string(depth, '[') + std::string(depth, ']')
        + "}]}";
}

class DashboardModelFaults : public testing::TestWithParam<Faulty> { };

TEST_P(DashboardModelFaults, AreNamedWhereTheyStand)
{
    const Scratch scratch;
    const std::string path = scratch.write("bad.json", GetParam().model);
    const Outcome o = dashboard({"run", path});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    std::string expected = GetParam().errors;
    // 8 is the length of "bad.json". The search resumes behind the inserted path, since a path
    // that holds the same name would otherwise be found again without end.
    for (std::size_t at = 0; (at = expected.find("bad.json", at)) != std::string::npos; at += path.size()) {
        expected.replace(at, 8, path);
    }
    EXPECT_EQ(o.err, expected);
}

// Position decides the order within an expected text: a missing key is placed at the opening brace
// of its object (7:19), ahead of the misspelt key inside it (7:35). "nowhere" resembles no id in
// its model, so its line ends without a suggestion.
const Faulty faultyModels[] = {
    {"typos in keys and ids, a repeated id, a missing end",
     R"({"artifacts": [
  {"id": "file", "type": "qd_file"},
  {"id": "m", "type": "qd_model", "parent": "filex"},
  {"id": "m", "type": "qd_subsystem"},
  {"id": "f", "type": "m_func", "prent": "m"}
],
"relationships": [{"source": "m", "destinaton": "f"}, {"source": "f", "destination": "nowhere"}]})",
     "bad.json:3:45: artifacts[1].parent: unknown id \"filex\"; did you mean \"file\"?\n"
     "bad.json:4:10: artifacts[2].id: duplicate id \"m\" (also artifacts[1])\n"
     "bad.json:5:33: artifacts[3].prent: unknown key; did you mean \"parent\"?\n"
     "bad.json:7:19: relationships[0].destination: missing (required)\n"
     "bad.json:7:35: relationships[0].destinaton: unknown key; did you mean \"destination\"?\n"
     "bad.json:7:86: relationships[1].destination: unknown id \"nowhere\"\n"},
    {"a misspelt code type with code: a fault, where a warning and a raised run were",
     R"({"artifacts": [
  {"id": "m", "type": "qd_model"},
  {"id": "f", "type": "m_fucn", "code": "function y = f(x)\n  y = 1\nend"}]})",
     "bad.json:3:41: artifacts[1].code: code is read only for the types m_func and m_method, not \"m_fucn\"; did "
     "you mean \"m_func\"?\n"},
    {"a wrong type says what it got",
     R"({"artifacts": [{"id": "a", "type": "t"}],
 "relationships": [{"source": "a", "destination": "a", "kind": "2", "connected": null}]})",
     "bad.json:2:64: relationships[0].kind: expected an unsigned 32-bit integer, got a string\n"
     "bad.json:2:82: relationships[0].connected: expected true or false, got null\n"},
    {"faults before a syntax error are named with it",
     "{\"artifacts\": [{\"id\": \"a\", \"type\": \"t\", \"adress\": \"x\"},\n  {\"id\": \"b\", \"type\": \"t\"]}",
     "bad.json:1:41: artifacts[0].adress: unknown key; did you mean \"address\"?\n"
     "bad.json:2:26: syntax error while parsing object - unexpected ']'; expected '}'\n"},
    {"twenty faults, then how many more", manyWrongTypes(25), moreFaultsLines(20) + "bad.json: 5 more faults\n"},
    {"an unknown id of megabytes has no suggestion, a short one still has", longAndShortIds(),
     "bad.json:4:38: artifacts[2].parent: unknown id \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\" "
     "(4194305 bytes)\n"
     "bad.json:5:38: artifacts[3].parent: unknown id \"nodf\"; did you mean \"node\"?\n"},
    // Where the nesting passes the depth read; nothing after it is read.
    {"50,000 nested arrays", nestedArrays(50000),
     "bad.json:1:41: artifacts[0].x: unknown key\n"
     "bad.json:1:107: artifacts[0]: nested deeper than 64 arrays and objects; reading stops here\n"},
    {"nesting just within the depth read is read", nestedArrays(61), "bad.json:1:41: artifacts[0].x: unknown key\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, DashboardModelFaults, testing::ValuesIn(faultyModels));

TEST(DashboardModelWarnings, AreNotedAndRefusedOnlyWhenStrict)
{
    // A misspelt reference type would be counted as a layer; code that
    // does not scan to its end is counted as the rules say, with a word.
    const Scratch scratch;
    // Three `if` words stand before the quote that never closes, which gives "f" its 3 decisions.
    // The edges m to r to f give "m" a depth of 3, with r counted because its misspelt type is
    // taken for an ordinary one.
    const std::string path = scratch.write("near.json", R"({"artifacts": [
  {"id": "m", "type": "qd_model"},
  {"id": "r", "type": "qd_model_refrence"},
  {"id": "f", "type": "m_func", "code": "@@@ }}} ((( if if if \"unterminated"}],
"relationships": [{"source": "m", "destination": "r"}, {"source": "r", "destination": "f"}]})");
    const std::string warnings = path
        + ":3:23: warning: artifacts[1].type: \"qd_model_refrence\" is not a type the metrics know, so it "
        + "counts as an ordinary artifact; did you mean \"qd_model_reference\"?\n" + path
        + ":4:41: warning: artifacts[2].code: the code of \"f\" opens a string on its line 1 that never closes, so "
        + "the counts take the rest of the code as part of it\n";
    const Outcome plain
        = dashboard({"run", path, "--metric", "qdcomp.TELVARDecisions", "--metric", "qdcomp.LayerDepth"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, warnings);
    EXPECT_NE(plain.out.find("qdcomp.TELVARDecisions      3  f"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("qdcomp.LayerDepth           3  m    f m r"), std::string::npos) << plain.out;
    // Strictness leaves the warnings' text as it is and changes the outcome: status 2 and no
    // report, where the plain run gave status 0 and its results.
    const Outcome strict = dashboard({"run", path, "--strict"});
    EXPECT_EQ(strict.status, 2);
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err, warnings);
}

} // namespace
