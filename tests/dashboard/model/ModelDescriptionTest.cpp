// The model description reader and its loading into the artifact database:
// what it derives, and every kind of fault it must name before anything runs.

#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/status/DashboardError.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <thread>

namespace {

using qddash::DashboardError;
using qddash::NodeRef;
using qddash::readModelDescription;

// Builds the reference that the tests compare roots, leaves and relationship ends with. The index
// is the artifact's position in the description's "artifacts" array, counted from 0. Items have a
// numbering of their own, so a reference is only complete with its kind.
NodeRef artifact(std::size_t i)
{
    return NodeRef {NodeRef::Kind::Artifact, i};
}

// One small graph is enough to reach the defaults: each optional key is given at one node or
// relationship and left out at another, and the text has no "query" key at all, so the query
// checked below is derived entirely from the artifacts and relationships.
TEST(ModelDescription, DerivesTheQueryAndDefaultsFromTheFile)
{
    // a -> b (kind 2), a -> c, b -> note (an item), c -> a not connected.
    const qddash::ModelDescription m = readModelDescription(R"({
        "artifacts": [{"id": "a", "type": "qd_model", "address": "M"},
                      {"id": "b", "type": "m_func", "parent": "a", "code": "x = 1"},
                      {"id": "c", "type": "qd_subsystem", "uuid": "00112233-4455-6677-8899-AABBCCDDEEFF"}],
        "items": [{"id": "note"}],
        "relationships": [{"source": "a", "destination": "b", "kind": 2},
                          {"source": "a", "destination": "c"},
                          {"source": "b", "destination": "note"},
                          {"source": "c", "destination": "a", "connected": false}]})",
                                                            "m.json");
    // The size is asserted, not just expected, because the lines below index the vector and would
    // read past its end if an artifact were missing.
    ASSERT_EQ(m.artifacts.size(), 3U);
    EXPECT_EQ(m.artifacts[0].address, "M");
    // An address that is left out reads as an empty string, whereas parent and code are optionals
    // and so can tell "left out" from "given but empty".
    EXPECT_EQ(m.artifacts[1].address, "");
    // The parent is held as a position, not as an id: "a" is the first artifact, so b's parent is
    // 0.
    EXPECT_EQ(m.artifacts[1].parent, std::optional<std::size_t>(0));
    EXPECT_EQ(m.artifacts[1].code, std::optional<std::string>("x = 1"));
    // The file gives the UUID with upper-case digits; it is printed in lower case, so the two
    // spellings count as one value.
    EXPECT_EQ(m.artifacts[2].uuid.toString(), "00112233-4455-6677-8899-aabbccddeeff");
    // A UUID derived from the id is the same in every read.
    EXPECT_EQ(m.artifacts[0].uuid,
              readModelDescription(R"({"artifacts": [{"id": "a", "type": "t"}]})", "x").artifacts[0].uuid);
    // Neither a nor b gives a UUID, so both are derived; different ids must lead to different
    // ones, or two artifacts of one model could not be told apart by UUID.
    EXPECT_NE(m.artifacts[0].uuid, m.artifacts[1].uuid);

    // Only the first relationship states a kind. The second leaves it out and gets 1, and it also
    // leaves out "connected", which then counts as true.
    EXPECT_EQ(m.relationships[0].kind, 2U);
    EXPECT_EQ(m.relationships[1].kind, 1U);
    EXPECT_TRUE(m.relationships[1].connected);
    EXPECT_FALSE(m.relationships[3].connected);
    // The destination "note" is the first entry of "items", so it is item 0 although artifact 0
    // exists as well. Artifacts and items share one space of ids but not one numbering.
    EXPECT_EQ(m.relationships[2].destination, (NodeRef {NodeRef::Kind::Item, 0}));

    // Without a "query" key the query takes the whole model in file order. The relationship that
    // is not connected is taken too, as index 3: being unconnected keeps it out of the search for
    // roots and leaves, not out of the query.
    EXPECT_EQ(m.query.artifacts, (std::vector<std::size_t> {0, 1, 2}));
    EXPECT_EQ(m.query.relationships, (std::vector<std::size_t> {0, 1, 2, 3}));
    // c -> a is not connected, so a has no incoming relationship and is the root.
    EXPECT_EQ(m.query.roots, std::vector<NodeRef> {artifact(0)});
    // b is the source of b -> note; c's only outgoing relationship is not connected.
    EXPECT_EQ(m.query.leaves, std::vector<NodeRef> {artifact(2)});
}

// Roots and leaves that the file does not give follow from the relationships the query names, not
// from those of the whole model. Over both relationships the root would be a; over b -> c alone it
// is b.
TEST(ModelDescription, DerivesRootsAndLeavesFromTheQueryOwnRelationships)
{
    // With only relationship 1 (b -> c) in the query, a stands outside the
    // query's hierarchy: b is its root, c its leaf.
    const qddash::ModelDescription m = readModelDescription(R"({
        "artifacts": [{"id": "a", "type": "t"}, {"id": "b", "type": "t"}, {"id": "c", "type": "t"}],
        "relationships": [{"source": "a", "destination": "b"}, {"source": "b", "destination": "c"}],
        "query": {"relationships": [1]},
        "interpreter": {"f": {"c": 18446744073709551615}}})",
                                                            "m.json");
    EXPECT_EQ(m.query.roots, (std::vector<NodeRef> {artifact(1)}));
    EXPECT_EQ(m.query.leaves, (std::vector<NodeRef> {artifact(2)}));
    // Answers are stored under the function name and then the artifact's position, so the answer
    // for "c" is found at 2. The number in the text is 2^64 - 1, the largest an unsigned 64-bit
    // count can hold, and it must arrive exactly; a detour through double would round it.
    EXPECT_EQ(m.interpreter.at("f").at(2), UINT64_MAX);
}

// One row of the table of faulty descriptions: the text to read and the complete error it must
// lead to.
struct Invalid {
    // Serves only to name the row in test output; nothing is checked against it.
    const char* why;
    // A std::string and not a character pointer, because some rows hold NUL bytes inside the text
    // and the length has to include what follows them.
    std::string text;
    // The whole text of the error. When a description has several faults they are joined by line
    // breaks in the order of their positions, so a row also fixes how many faults are reported and
    // that no follow-on fault is added.
    std::string message;
};

// GoogleTest prints a parameter through this operator, which it finds because it stands in the
// same namespace as the type. Without it a failing row would be shown as raw bytes instead of by
// its label.
std::ostream& operator<<(std::ostream& out, const Invalid& c)
{
    return out << c.why;
}

// Adds nothing of its own; TEST_P needs a fixture class of this kind for GetParam to hand over the
// row.
class ModelDescriptionInvalid : public testing::TestWithParam<Invalid> { };

// The message is compared in full, so a changed wording, a shifted column or one fault too many
// fails the row. FAIL records the failure and returns from the test, so it does not reach the
// catch clause, and an exception of another type is reported by GoogleTest itself.
TEST_P(ModelDescriptionInvalid, IsRefusedWithItsLocation)
{
    try {
        readModelDescription(GetParam().text, "bad.json");
        FAIL() << "no error";
    } catch (const DashboardError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

using namespace std::string_literals;

const Invalid invalidDescriptions[] = {
    {"empty file", "",
     "bad.json:1:1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
    {"bad literal on line 2", "{\"artifacts\": [\n  {\"id\": tru}]}",
     "bad.json:2:13: syntax error while parsing value - invalid literal; last read: '\"id\": tru}'"},
    {"columns count bytes, as clang's do", "{\"artifacts\": [{\"id\": \"\xC3\xA9\" x",
     "bad.json:1:28: syntax error while parsing object - invalid literal; last read: '\"\xC3\xA9\" x'; expected '}'"},
    {"number beyond any numeric type (found by fuzzing)", R"({"artifacts": [], "version": 1e400})",
     "bad.json:1:30: version: number out of range"},
    {"huge number in an array", R"({"artifacts": [], "query": {"relationships": [0, 1e999]}})",
     "bad.json:1:47: query.relationships[0]: index 0 out of range (0 relationships)\nbad.json:1:50: "
     "query.relationships[1]: number out of range"},
    {"not an object", "[]", "bad.json:1:1: top level: expected an object, got an array"},
    {"no artifacts", "{}", "bad.json:1:1: artifacts: missing (required)"},
    {"unknown top-level key", R"({"artifacts": [], "artefacts": []})",
     "bad.json:1:19: artefacts: unknown key; did you mean \"artifacts\"?"},
    {"wrong format", R"({"format": "other", "artifacts": []})", "bad.json:1:12: format: expected \"qd-model\""},
    {"newer version", R"({"version": 2, "artifacts": []})",
     "bad.json:1:13: version: unsupported version 2 (this reads 1)"},
    {"artifacts not an array", R"({"artifacts": {"a": {}}})",
     "bad.json:1:15: artifacts: expected an array, got an object"},
    {"artifact not an object", R"({"artifacts": [{"id": "a", "type": "t"}, 5]})",
     "bad.json:1:42: artifacts[1]: expected an object, got 5"},
    {"artifact without type", R"({"artifacts": [{"id": "a"}]})",
     "bad.json:1:16: artifacts[0].type: missing (required)"},
    {"empty id", R"({"artifacts": [{"id": "", "type": "t"}]})", "bad.json:1:23: artifacts[0].id: must not be empty"},
    {"id not a string", R"({"artifacts": [{"id": 7, "type": "t"}]})",
     "bad.json:1:23: artifacts[0].id: expected a string, got 7"},
    {"misspelt key", R"({"artifacts": [{"id": "a", "type": "t", "parnet": "b"}]})",
     "bad.json:1:41: artifacts[0].parnet: unknown key; did you mean \"parent\"?"},
    {"duplicate key", R"({"artifacts": [{"id": "a", "type": "t", "id": "b"}]})",
     "bad.json:1:41: artifacts[0].id: duplicate key"},
    {"duplicate id", R"({"artifacts": [{"id": "a", "type": "t"}, {"id": "a", "type": "u"}]})",
     "bad.json:1:49: artifacts[1].id: duplicate id \"a\" (also artifacts[0])"},
    {"item id taken by an artifact", R"({"artifacts": [{"id": "a", "type": "t"}], "items": [{"id": "a"}]})",
     "bad.json:1:60: items[0].id: duplicate id \"a\" (also artifacts[0])"},
    {"bad uuid", R"({"artifacts": [{"id": "a", "type": "t", "uuid": "12"}]})",
     "bad.json:1:49: artifacts[0].uuid: invalid UUID \"12\": 2 hexadecimal digits, expected 32"},
    {"duplicate uuid",
     R"({"artifacts": [{"id": "a", "type": "t", "uuid": "00000000000000000000000000000001"}, {"id": "b", "type": "t", "uuid": "00000000-0000-0000-0000-000000000001"}]})",
     "bad.json:1:119: artifacts[1].uuid: duplicate uuid 00000000-0000-0000-0000-000000000001 (also artifacts[0])"},
    // Every repeat is named, in file order; a uuid derived from a repeated id
    // is not named again.
    {"first repeat in file order",
     R"({"artifacts": [{"id": "z", "type": "t"}, {"id": "y", "type": "t"}, {"id": "z", "type": "t"}, {"id": "y", "type": "t"}]})",
     "bad.json:1:75: artifacts[2].id: duplicate id \"z\" (also artifacts[0])\nbad.json:1:101: artifacts[3].id: "
     "duplicate id \"y\" (also artifacts[1])"},
    {"uuid repeated before an id",
     R"({"artifacts": [{"id": "a", "type": "t", "uuid": "00000000000000000000000000000001"}, {"id": "b", "type": "t", "uuid": "00000000000000000000000000000001"}, {"id": "a", "type": "t"}]})",
     "bad.json:1:119: artifacts[1].uuid: duplicate uuid 00000000-0000-0000-0000-000000000001 (also "
     "artifacts[0])\nbad.json:1:163: artifacts[2].id: duplicate id \"a\" (also artifacts[0])"},
    {"id and uuid repeated at one artifact",
     R"({"artifacts": [{"id": "a", "type": "t", "uuid": "00000000000000000000000000000001"}, {"id": "a", "type": "t", "uuid": "00000000000000000000000000000001"}]})",
     "bad.json:1:93: artifacts[1].id: duplicate id \"a\" (also artifacts[0])\nbad.json:1:119: artifacts[1].uuid: "
     "duplicate uuid 00000000-0000-0000-0000-000000000001 (also artifacts[0])"},
    {"item repeat after an artifact's uuid repeat",
     R"({"artifacts": [{"id": "a", "type": "t", "uuid": "00000000000000000000000000000001"}, {"id": "b", "type": "t", "uuid": "00000000000000000000000000000001"}], "items": [{"id": "a"}]})",
     "bad.json:1:119: artifacts[1].uuid: duplicate uuid 00000000-0000-0000-0000-000000000001 (also "
     "artifacts[0])\nbad.json:1:174: items[0].id: duplicate id \"a\" (also artifacts[0])"},
    {"unknown parent", R"({"artifacts": [{"id": "a", "type": "t", "parent": "x"}]})",
     "bad.json:1:51: artifacts[0].parent: unknown id \"x\"; did you mean \"a\"?"},
    {"parent is an item", R"({"artifacts": [{"id": "a", "type": "t", "parent": "n"}], "items": [{"id": "n"}]})",
     "bad.json:1:51: artifacts[0].parent: \"n\" is an item, not an artifact"},
    {"script without a parent", R"({"artifacts": [{"id": "a", "type": "pv_chart", "script": "x"}]})",
     "bad.json:1:58: artifacts[0].script: the artifact has no parent, so its script could never be looked up"},
    {"unknown relationship end",
     R"({"artifacts": [{"id": "a", "type": "t"}], "relationships": [{"source": "a", "destination": "b"}]})",
     "bad.json:1:92: relationships[0].destination: unknown id \"b\"; did you mean \"a\"?"},
    {"negative kind",
     R"({"artifacts": [{"id": "a", "type": "t"}], "relationships": [{"source": "a", "destination": "a", "kind": -1}]})",
     "bad.json:1:105: relationships[0].kind: expected an unsigned 32-bit integer, got -1"},
    {"kind over 32 bits",
     R"({"artifacts": [{"id": "a", "type": "t"}], "relationships": [{"source": "a", "destination": "a", "kind": 4294967296}]})",
     "bad.json:1:105: relationships[0].kind: expected an unsigned 32-bit integer, got 4294967296"},
    {"connected not a boolean",
     R"({"artifacts": [{"id": "a", "type": "t"}], "relationships": [{"source": "a", "destination": "a", "connected": 1}]})",
     "bad.json:1:110: relationships[0].connected: expected true or false, got 1"},
    {"relationship index out of range",
     R"({"artifacts": [{"id": "a", "type": "t"}], "relationships": [{"source": "a", "destination": "a"}], "query": {"relationships": [0, 1]}})",
     "bad.json:1:130: query.relationships[1]: index 1 out of range (1 relationships)"},
    {"query artifact is an item", R"({"artifacts": [], "items": [{"id": "n"}], "query": {"artifacts": ["n"]}})",
     "bad.json:1:67: query.artifacts[0]: \"n\" is an item, not an artifact"},
    {"unknown root", R"({"artifacts": [], "query": {"roots": ["r"]}})",
     "bad.json:1:39: query.roots[0]: unknown id \"r\""},
    {"answer for an unknown artifact",
     R"({"artifacts": [], "interpreter": {"metric.internal.algorithms.BlockCount": {"m": 1}}})",
     "bad.json:1:77: interpreter[\"metric.internal.algorithms.BlockCount\"].m: unknown id \"m\""},
    {"answer not a count", R"({"artifacts": [{"id": "m", "type": "t"}], "interpreter": {"f": {"m": 1.5}}})",
     "bad.json:1:70: interpreter.f.m: expected an unsigned count, got 1.5"},
    // The lexer takes a NUL byte for the end of the text.
    {"NUL byte and garbage after the document", "{\"artifacts\": []}\n\0garbage"s,
     "bad.json:2:1: syntax error - a NUL byte outside a string"},
    {"NUL byte inside the document", "{\"artifacts\": [\0]}"s,
     "bad.json:1:16: syntax error - a NUL byte outside a string"},
    {"NUL byte inside a string", "{\"artifacts\": [{\"id\": \"a\0\"}]}"s,
     "bad.json:1:25: syntax error while parsing value - invalid string: control character U+0000 (NUL) must be "
     "escaped to \\u0000; last read: '\"a<U+0000>'"},
    // A run of white space reaches the lexer as one character; positions
    // still count every one.
    {"error after runs of white space", "\n\n   {\"artifacts\":\t\t [ \r\n\n      x]}",
     "bad.json:5:7: syntax error while parsing value - invalid literal; last read: '\"artifacts\":<U+0009>[ x'"},
    {"white space inside strings is kept",
     R"({"artifacts": [{"id": "a  b", "type": "t"}], "query": {"roots": ["a b"]}})",
     "bad.json:1:66: query.roots[0]: unknown id \"a b\"; did you mean \"a  b\"?"},
    // Each value is checked where it stands: the faults before a syntax
    // error are named with it.
    {"unknown key refused before its value", R"({"artifacts": [], "extra": [{}, {}, {)",
     "bad.json:1:19: extra: unknown key\nbad.json:1:38: syntax error while parsing object key - unexpected end of "
     "input; expected string literal"},
    {"objects where ids belong", R"({"artifacts": [], "query": {"roots": [{"id": "a"}, {)",
     "bad.json:1:39: query.roots[0]: expected a string, got an object\nbad.json:1:52: query.roots[1]: expected a "
     "string, got an object\nbad.json:1:53: syntax error while parsing object key - unexpected end of input; expected "
     "string literal"},
    {"function named twice", R"({"artifacts": [], "interpreter": {"f": {}, "f": {}}})",
     "bad.json:1:44: interpreter.f: duplicate key"},
    {"answer given twice", R"({"artifacts": [{"id": "m", "type": "t"}], "interpreter": {"f": {"m": 1, "m": 2}}})",
     "bad.json:1:73: interpreter.f.m: duplicate key"},
    {"answers not an object", R"({"artifacts": [], "interpreter": {"f": [1]}})",
     "bad.json:1:40: interpreter.f: expected an object, got an array"},
    {"item without id", R"({"artifacts": [], "items": [{}]})", "bad.json:1:29: items[0].id: missing (required)"},
    {"relationship without source", R"({"artifacts": [], "relationships": [{"destination": "a"}]})",
     "bad.json:1:37: relationships[0].source: missing (required)\nbad.json:1:53: relationships[0].destination: unknown "
     "id \"a\""},
    // Found while reading, so that loading the graph cannot fail on the
    // model; different files with the same stem give the same key.
    {"two scripts with one lookup key", R"({"artifacts": [
        {"id": "f", "type": "qd_file", "address": "a/plant.qdm"},
        {"id": "g", "type": "qd_file", "address": "b/plant.qdm"},
        {"id": "c", "type": "pv_chart", "address": "C", "parent": "f", "script": "x"},
        {"id": "d", "type": "pv_chart", "address": "C", "parent": "g", "script": "y"}]})",
     "bad.json:5:82: artifacts[3].script: its lookup key \"plant:C\" is also that of artifacts[2]"},
    {"a script's parent whose address holds a NUL",
     R"({"artifacts": [{"id": "f", "type": "qd_file", "address": "a\u0000b"}, {"id": "c", "type": "pv_chart", "parent": "f", "script": "x"}]})",
     "bad.json:1:128: artifacts[1].script: the address of its parent artifacts[0] holds a NUL character, so no "
     "lookup key can be made"},
    // No fault follows from one whose cause is already named.
    {"an id given twice: the refused one is not unknown where it is named",
     R"({"artifacts": [{"id": "m", "id": "n", "type": "t"}, {"id": "f", "type": "t", "parent": "n"}]})",
     "bad.json:1:28: artifacts[0].id: duplicate key"},
    {"a parent refused: the script still has one",
     R"({"artifacts": [{"id": "c", "type": "pv_chart", "parent": 7, "script": "x"}]})",
     "bad.json:1:58: artifacts[0].parent: expected a string, got 7"},
    // Code of another type would be looked up as a chart's script.
    {"code on a slip of a code type", R"({"artifacts": [{"id": "f", "type": "m_fucn", "code": "x = 1"}]})",
     "bad.json:1:54: artifacts[0].code: code is read only for the types m_func and m_method, not \"m_fucn\"; did "
     "you mean \"m_func\"?"},
    {"code on a chart", R"({"artifacts": [{"id": "c", "type": "pv_chart", "code": "x = 1"}]})",
     "bad.json:1:56: artifacts[0].code: code is read only for the types m_func and m_method, not \"pv_chart\""},
    {"nested deeper than any key allows", R"({"artifacts": [{"id": [[[[[[[[[[[[[[[[)",
     "bad.json:1:23: artifacts[0].id: expected a string, got an array\nbad.json:1:39: syntax error while parsing value "
     "- unexpected end of input; expected '[', '{', or a literal"},
};

// Each row becomes a test of its own whose name ends in the row's position, counted from 0: "empty
// file" is number 0. A row inserted in the middle therefore renumbers the ones after it, which
// matters to anyone who filters tests by number.
INSTANTIATE_TEST_SUITE_P(Faults, ModelDescriptionInvalid, testing::ValuesIn(invalidDescriptions));

TEST(ModelDescription, ReadsAFileInBlocksAndLocatesItsSyntaxErrors)
{
    // Long enough that the parser reads more than one block.
    const std::string path = testing::TempDir() + "qd_model_description_test.json";
    // The array is left open on purpose, so that the same text can be finished as a valid document
    // or broken off with an error at a known place.
    std::string text = R"({"artifacts": [)";
    for (int i = 0; i < 4000; ++i) {
        text += (i == 0 ? "\n" : ",\n") + std::string(R"({"id": "a)") + std::to_string(i) + R"(", "type": "t"})";
    }
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read. Binary mode keeps the bytes, and with them the columns, as they
        // are in memory.
        std::ofstream(path, std::ios::binary) << text << "]}";
    }
    EXPECT_EQ(qddash::readModelDescriptionFile(path).artifacts.size(), 4000U);
    // The same error, at the same place, as from the text in memory.
    const std::string bad = text + "\n  x]}";
    {
        // Opening the file again for writing empties it first, so nothing of the valid document is
        // left behind the faulty one.
        std::ofstream(path, std::ios::binary) << bad;
    }
    // Turns a read into its error text, so that two ways of reading can be compared as strings. A
    // read that succeeds gives "no error"; two such results would also be equal, which is why the
    // text from the file is checked against its expected beginning before the comparison.
    const auto errorOf = [](const auto& read) {
        try {
            read();
        } catch (const DashboardError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string fromFile = errorOf([&] { qddash::readModelDescriptionFile(path); });
    EXPECT_EQ(fromFile.rfind(path + ":4002:3: syntax error while parsing array", 0), 0U) << fromFile;
    // The path is passed as the name of the text in memory, since the name opens the message and
    // the two would otherwise differ. This compares the rest as well, including the excerpt of
    // what was last read.
    EXPECT_EQ(fromFile, errorOf([&] { readModelDescription(bad, path); }));
    std::remove(path.c_str());
    // A directory opens but cannot be read.
    try {
        qddash::readModelDescriptionFile(testing::TempDir());
        FAIL() << "no error";
    } catch (const DashboardError& e) {
        // The words in brackets are the system's own text for the failed read. There is no line or
        // column, because the fault lies with the file and not at a place in its text.
        EXPECT_EQ(std::string(e.what()), testing::TempDir() + ": cannot be read (Is a directory)");
    }
}

TEST(ModelDescription, ReadsALargeModelInPiecesAsOneDocument)
{
    // Megabytes of artifacts, each the child of the one before and the
    // source of a relationship to the first, so that ids resolve across the
    // pieces the parser reads; a fault is found where it stands, whichever
    // piece holds it.
    constexpr int count = 40000;
    // Builds the text with `extra` put in just before the closing brace of artifact `at`. With -1
    // no artifact matches and the document is valid.
    const auto model = [&](int at, const std::string& extra) {
        std::string text = "{\"artifacts\": [";
        for (int i = 0; i < count; ++i) {
            text += (i == 0 ? "\n" : ",\n") + std::string(R"({"id": "a)") + std::to_string(i) + R"(", "type": "t")";
            text += (i > 0 ? R"(, "parent": "a)" + std::to_string(i - 1) + "\"" : std::string())
                + (i == at ? extra : "") + "}";
        }
        text += "],\n\"relationships\": [";
        // Starts at 1, so a0 is only ever a destination. There are count - 1 relationships, all on
        // one line, and the last one comes from the last artifact.
        for (int i = 1; i < count; ++i) {
            text += (i == 1 ? "" : ", ") + std::string(R"({"source": "a)") + std::to_string(i)
                + R"(", "destination": "a0"})";
        }
        return text + "]}";
    };
    const qddash::ModelDescription m = readModelDescription(model(-1, ""), "big.json");
    ASSERT_EQ(m.artifacts.size(), std::size_t {count});
    EXPECT_EQ(m.artifacts[count - 1].parent, std::optional<std::size_t>(count - 2));
    EXPECT_EQ(m.relationships.back().source, artifact(count - 1));
    // Each fault lies tens of thousands of lines into the text. The columns follow from the 48
    // that precede `extra`: the string "x" fills columns 58 to 60 and is reported at its last
    // byte, 60; after the added brace at 49 and comma at 50, the artifact's own brace is the
    // unexpected one at 51.
    const struct {
        const char* why;
        int at;
        const char* extra;
        const char* message;
    } cases[] = {
        {"unknown key in a later piece", 35000, R"(, "parnet": "a0")",
         "big.json:35002:51: artifacts[35000].parnet: unknown key; did you mean \"parent\"?"},
        {"syntax error in a later piece", 30000, R"(, "code" "x")",
         "big.json:30002:60: syntax error while parsing object separator - unexpected string literal; expected ':'"},
        {"an element closed twice", 20000, R"(},)",
         "big.json:20002:51: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
    };
    for (const auto& c : cases) {
        try {
            readModelDescription(model(c.at, c.extra), "big.json");
            // Unlike FAIL, this records the failure without leaving the test, so the remaining
            // cases still run.
            ADD_FAILURE() << c.why << ": no error";
        } catch (const DashboardError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.why;
        }
    }
}

TEST(ModelDescription, NamesNearMissesAsWarnings)
{
    // A type a slip away from one the metrics know, code that leaves a
    // string or comment open; not a known type, one far from every known
    // type, a file type other than the usual one, or code that closes all it
    // opens.
    const qddash::ModelDescription m = readModelDescription(R"({"artifacts": [
        {"id": "file", "type": "qd_file"},
        {"id": "r", "type": "qd_model_refrence"},
        {"id": "s", "type": "qd_subsystem"},
        {"id": "f", "type": "m_func", "code": "s = \"a # b\"\n#= c =#"},
        {"id": "g", "type": "m_method", "code": "x\ny = \"\"\"open"},
        {"id": "c", "type": "pv_chrat", "parent": "file", "script": "#= a\n#= b =#"},
        {"id": "p", "type": "pd_file"}]})",
                                                            "m.json");
    EXPECT_EQ(m.warnings,
              (std::vector<std::string> {
                  "m.json:3:29: warning: artifacts[1].type: \"qd_model_refrence\" is not a type the metrics know, so "
                  "it counts as an ordinary artifact; did you mean \"qd_model_reference\"?",
                  "m.json:6:49: warning: artifacts[4].code: the code of \"g\" opens a triple-quoted string on its line "
                  "2 that never closes, so the counts take the rest of the code as part of it",
                  "m.json:7:29: warning: artifacts[5].type: \"pv_chrat\" is not a type the metrics know, so it counts "
                  "as an ordinary artifact; did you mean \"pv_chart\"?",
                  "m.json:7:69: warning: artifacts[5].script: the code of \"c\" opens a block comment on its line 1 "
                  "that never closes, so the counts take the rest of the code as part of it"}));
}

TEST(ModelDescription, QuotesOnlyAnExcerptOfLongTexts)
{
    // 2^20 is 1,048,576 bytes, the length that the messages below state in brackets.
    const std::string longId(1U << 20U, 'a');
    // The excerpt is 48 bytes long. An id, key or UUID keeps its beginning and states its full
    // length; the text last read by the lexer keeps its end, since that is where the error lies.
    // In the first case the id's quote is at column 23, the letters fill 24 to 1048599, the
    // backslash follows and the q is at 1048601; 46 letters and those two characters make up the
    // 48 bytes.
    struct Case {
        const char* why;
        std::string text;
        std::string message;
    } cases[] = {
        {"bad escape at the end of a long id", R"({"artifacts": [{"id": ")" + longId + R"(\q"}]})",
         "bad.json:1:1048601: syntax error while parsing value - invalid string: forbidden character after "
         "backslash; last read: '..."
             + std::string(46, 'a') + "\\q'"},
        {"truncated long string", R"({"artifacts": [{"code": ")" + longId,
         "bad.json:1:1048602: syntax error while parsing value - invalid string: missing closing quote; last read: '..."
             + std::string(48, 'a') + "'"},
        {"long unknown id", R"({"artifacts": [], "query": {"roots": [")" + longId + R"("]}})",
         "bad.json:1:39: query.roots[0]: unknown id \"" + std::string(48, 'a') + "...\" (1048576 bytes)"},
        {"long unknown key", R"({"artifacts": [], ")" + longId + R"(": 1})",
         "bad.json:1:19: [\"" + std::string(48, 'a') + "...\" (1048576 bytes)]: unknown key"},
        {"long uuid", R"({"artifacts": [{"id": "a", "type": "t", "uuid": ")" + longId + R"("}]})",
         "bad.json:1:49: artifacts[0].uuid: invalid UUID \"" + std::string(48, 'a') + "...\" (1048576 bytes)"},
    };
    for (const Case& c : cases) {
        try {
            readModelDescription(c.text, "bad.json");
            ADD_FAILURE() << c.why << ": no error";
        } catch (const DashboardError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.why;
        }
    }
}

TEST(ModelDescription, RefusesAFunctionNoAlgorithmRunsWhereItsNameStands)
{
    // Named with the syntax error after it.
    const std::set<std::string> functions {"metric.internal.algorithms.BlockCount"};
    // The columns of the second line follow from its eight leading spaces: the first function name
    // fills 9 to 47 and its answers 50 to 57, so the second name starts at 60. Its answers end at
    // 102, and the stray x stands at 105.
    const std::string text = R"({"artifacts": [{"id": "m", "type": "t"}], "interpreter": {
        "metric.internal.algorithms.BlockCount": {"m": 3}, "metric.internal.algorithms.Nope": {"m": 1}, x)";
    try {
        // The set limits which function names the description may use. The reads elsewhere leave
        // this argument out, and names such as "f" are then accepted.
        readModelDescription(text, "m.json", &functions);
        FAIL() << "no error";
    } catch (const DashboardError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "m.json:2:60: interpreter[\"metric.internal.algorithms.Nope\"]: no algorithm of the service runs "
                  "this function\n"
                  "m.json:2:105: syntax error while parsing object key - invalid literal; last read: '1}, x'; expected "
                  "string literal");
    }
    const std::string valid = R"({"artifacts": [{"id": "m", "type": "t"}],
        "interpreter": {"metric.internal.algorithms.BlockCount": {"m": 3}}})";
    // The counterpart: a name from the set is accepted, so the refusal above is due to the name
    // and not to the set having been passed.
    EXPECT_EQ(readModelDescription(valid, "m.json", &functions).interpreter.size(), 1U);
}

TEST(ModelDescription, ReadsAPipeOnceAndLocatesItsSyntaxErrors)
{
    // More than one block, with a run of white space across a block's end.
    std::string text = R"({"artifacts": [)";
    for (int i = 0; i < 3000; ++i) {
        text += (i == 0 ? "\n" : ",\n") + std::string(R"({"id": "a)") + std::to_string(i) + R"(", "type": "t"})";
    }
    text += std::string(100000, ' ') + "\n\n  x]}";
    int ends[2];
    // The first descriptor is the end to read from, the second the end to write to. Without a pipe
    // the test must stop here, before the thread is started.
    ASSERT_EQ(::pipe(ends), 0);
    // The text is about 189,000 bytes, more than a pipe usually buffers, so the write waits until
    // the other side reads; done in one thread it could wait for ever. Closing the writing end is
    // what gives the reader its end of input.
    std::thread writer([&] {
        ::write(ends[1], text.data(), text.size());
        ::close(ends[1]);
    });
    try {
        // This overload reads from an open descriptor and takes the name for its messages
        // separately. A pipe cannot be rewound, so the position and the excerpt must come from
        // what was noted during the one pass.
        qddash::readModelDescription(ends[0], "pipe");
        ADD_FAILURE() << "no error";
    } catch (const DashboardError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("pipe:3003:3: syntax error while parsing array", 0), 0U) << e.what();
    }
    // Joined before the reading end is closed, because writing to a pipe that nobody can read
    // raises SIGPIPE, which ends the process by default. The thread also uses `text` and `ends` by
    // reference, so it has to finish before they go out of scope.
    writer.join();
    ::close(ends[0]);
}

TEST(ModelDescription, ReportsAFileThatCannotBeRead)
{
    try {
        qddash::readModelDescriptionFile("/nonexistent/model.json");
        FAIL() << "no error";
    } catch (const DashboardError& e) {
        // Here the opening itself fails, whereas for the directory it is the read that does; both
        // are reported in the same form, with the path as it was passed and the system's reason.
        EXPECT_EQ(std::string(e.what()), "/nonexistent/model.json: cannot be read (No such file or directory)");
    }
}

TEST(ModelGraph, KeysScriptsByTheStemOfTheParentFile)
{
    const qddash::ModelGraph graph(readModelDescription(R"({
        "artifacts": [{"id": "f", "type": "qd_file", "address": "models//sub/plant.v2.qdm"},
                      {"id": "c", "type": "pv_chart", "address": "M/Chart", "parent": "f", "script": "if a\nend"},
                      {"id": "e", "type": "qd_file"},
                      {"id": "d", "type": "pv_chart", "parent": "e", "script": ""}]})",
                                                        "m.json"),
                                   "m.json");
    // The key is the stem of the parent's address, a colon, and the artifact's own address. From
    // "models//sub/plant.v2.qdm" the directories and the last extension are dropped, which leaves
    // "plant.v2"; the artifact's own address is used whole, slash included.
    EXPECT_EQ(graph.getScriptKey(1), u"plant.v2:M/Chart");
    // Asserted because the next line dereferences the pointer.
    ASSERT_NE(graph.findScript(u"plant.v2:M/Chart"), nullptr);
    EXPECT_EQ(*graph.findScript(u"plant.v2:M/Chart"), u"if a\nend");
    // Empty parent address and empty own address: the key is the colon alone.
    EXPECT_EQ(graph.getScriptKey(3), u":");
    // The two files carry no code. Artifact 3 is listed although its script is empty: what counts
    // is that a script was given, not that it holds anything.
    EXPECT_EQ(graph.getCodeArtifacts(), (std::vector<std::size_t> {1, 3}));
    // The parent is the very object in the graph's list, not an equal copy, so code that walks up
    // from a chart arrives at an artifact the graph can identify.
    EXPECT_EQ(graph.getArtifacts()[1]->getParentArtifact(), graph.getArtifacts()[0]);
}

TEST(ModelGraph, MapsItemsBackToTheirIds)
{
    const qddash::ModelGraph graph(readModelDescription(R"({
        "artifacts": [{"id": "a", "type": "t"}], "items": [{"id": "n"}],
        "relationships": [{"source": "a", "destination": "n"}],
        "interpreter": {"f": {"a": 4}}})",
                                                        "m.json"),
                                   "m.json");
    const alm::Relationship& r = graph.getRelationships()[0];
    ASSERT_NE(graph.findId(r->getDestinationItem()), nullptr);
    EXPECT_EQ(*graph.findId(r->getDestinationItem()), "n");
    // A default-made Item stands for no node, and the answer is a null pointer, which callers have
    // to check for before reading the id.
    EXPECT_EQ(graph.findId(alm::Item()), nullptr);
    EXPECT_EQ(graph.findAnswer("f", "a"), std::optional<std::uint64_t>(4));
    // "n" exists but has no answer under "f", and "g" is no function of the description. Both give
    // an empty result and no exception, so a caller cannot tell the two cases apart from this.
    EXPECT_EQ(graph.findAnswer("f", "n"), std::nullopt);
    EXPECT_EQ(graph.findAnswer("g", "a"), std::nullopt);
}

TEST(ModelGraph, FindsEveryNodeOfItsOwnDatabaseOnly)
{
    // The query takes a subset, so the graph keeps its own artifact list.
    const std::string text = R"({
        "artifacts": [{"id": "a", "type": "t"}, {"id": "b", "type": "t"}], "items": [{"id": "n"}],
        "relationships": [{"source": "a", "destination": "n"}, {"source": "a", "destination": "b"}],
        "query": {"artifacts": ["b"]}})";
    // Both graphs come from the same text, so they agree in every id, index and derived UUID. Only
    // the identity of the objects tells them apart, which is what the lookup has to go by.
    const qddash::ModelGraph graph(readModelDescription(text, "m.json"), "m.json");
    const qddash::ModelGraph twin(readModelDescription(text, "m.json"), "m.json");
    EXPECT_EQ(graph.findNode(graph.getArtifacts()[0]), 0U);
    EXPECT_EQ(graph.findNode(graph.getArtifacts()[1]), 1U);
    // Node numbers run through the artifacts first and then the items: with two artifacts, item 0
    // is node 2.
    EXPECT_EQ(graph.findNode(graph.getRelationships()[0]->getDestinationItem()), 2U);
    // The query holds only b, at its position 0, yet the node number is 1: numbers refer to the
    // whole model, not to the place in the query.
    EXPECT_EQ(graph.findNode(graph.getQuery().getArtifacts()[0]), 1U);
    // The twin's nodes carry the same indices, of the twin's objects.
    EXPECT_EQ(graph.findNode(twin.getArtifacts()[1]), qddash::noNode);
    EXPECT_EQ(graph.findNode(twin.getRelationships()[0]->getDestinationItem()), qddash::noNode);
    alm::Database other;
    // An artifact from a database that belongs to neither graph: it must be reported as unknown
    // and not mistaken for a node with the same position.
    EXPECT_EQ(graph.findNode(other.addArtifact("t")), qddash::noNode);
    EXPECT_EQ(graph.findNode(alm::Item()), qddash::noNode);
}

} // namespace
