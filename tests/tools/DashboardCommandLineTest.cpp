// qd-dashboard as a new user meets it: how the command line is read, what a
// model without a query gives, which runs a plain model makes and how rows
// are traced back to their runs.

#include "tests/tools/DashboardProcess.hpp"
#include "tests/tools/OutputText.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using qdtest::csvFields;
using qdtest::dashboard;
using qdtest::decodeIdList;
using qdtest::lines;
using qdtest::Outcome;
using qdtest::runProgram;
using qdtest::Scratch;

namespace {

// The format's own example, written without a query: a file artifact that
// holds the others through `parent`, a model over a chart and a function,
// and recorded answers for one wrapper only.
const char* const plainModel = R"({
  "format": "qd-model", "version": 1,
  "artifacts": [
    {"id": "file", "type": "qd_file", "address": "models/plant.qdm"},
    {"id": "m", "type": "qd_model", "address": "M", "parent": "file"},
    {"id": "f", "type": "m_func", "address": "lib/scale.tv", "code": "function y = scale(x)\n  if x > 0 && x < 9\n    y = 2*x\n  end\nend"},
    {"id": "c", "type": "pv_chart", "address": "M/Chart", "parent": "file", "script": "if a\n  b = 1\nend"}
  ],
  "items": [{"id": "note"}],
  "relationships": [
    {"source": "m", "destination": "c", "kind": 1},
    {"source": "m", "destination": "f", "kind": 2, "connected": true}
  ],
  "interpreter": {"metric.internal.algorithms.BlockCount": {"m": 12}}
})";

// Two hierarchies, A over B and C over D over E, that share D (A is its
// parent too), an artifact on its own, and an answer of the graph wrapper's
// function for C alone.
const char* const twoRootsModel = R"({
  "artifacts": [{"id": "A", "type": "qd_model", "address": "A"}, {"id": "B", "type": "qd_subsystem", "address": "A/B"},
                {"id": "C", "type": "qd_model", "address": "C"}, {"id": "D", "type": "qd_subsystem", "address": "C/D"},
                {"id": "E", "type": "qd_subsystem", "address": "C/D/E"}, {"id": "lone", "type": "qd_subsystem"}],
  "relationships": [{"source": "A", "destination": "B"}, {"source": "C", "destination": "D"},
                    {"source": "D", "destination": "E"}, {"source": "A", "destination": "D"}],
  "interpreter": {"metric.internal.algorithms.ComponentInterfaceSignalSize": {"C": 4}}
})";

// Leaves that layer depth gives no row: L hangs from a reference without
// parents, K from two references that are each other's parents. The keys
// R/A/ and R/B/R/A/ collide as texts, yet A and C both get their row; the
// reference leaf RL is measured by the row of A.
const char* const unreachedLeavesModel = R"({
  "artifacts": [{"id": "R", "type": "qd_model", "address": "R"}, {"id": "A", "type": "qd_subsystem", "address": "A"},
                {"id": "B", "type": "qd_subsystem", "address": "B/R"}, {"id": "C", "type": "qd_subsystem", "address": "A"},
                {"id": "RL", "type": "qd_ref"}, {"id": "X", "type": "qd_ref"}, {"id": "L", "type": "qd_subsystem"},
                {"id": "Y", "type": "qd_ref"}, {"id": "Z", "type": "qd_ref"}, {"id": "K", "type": "qd_subsystem"}],
  "relationships": [{"source": "R", "destination": "A"}, {"source": "R", "destination": "B"},
                    {"source": "B", "destination": "C"}, {"source": "A", "destination": "RL"},
                    {"source": "X", "destination": "L"}, {"source": "Y", "destination": "Z"},
                    {"source": "Z", "destination": "Y"}, {"source": "Z", "destination": "K"}],
  "query": {"roots": ["R"], "leaves": ["A", "C", "RL", "L", "K"]}
})";

// A chart's script is looked up by its parent's file, so it needs a parent.
const char* const scriptWithoutParent = R"({
  "artifacts": [{"id": "c", "type": "pv_chart", "address": "M/Chart", "script": "if a\nend"}]})";

struct CommandLine {
    const char* why;
    // "@plain", "@two", "@orphan", "@unreached" and "@dot" stand for files of the scratch
    // directory, "@example" for the bundled example.
    std::vector<std::string> args;
    std::string input;
    int status;
    std::vector<std::string> inOut;
    std::vector<std::string> notInOut;
    std::string inErr;
};

std::ostream& operator<<(std::ostream& out, const CommandLine& c)
{
    return out << c.why;
}

TEST(DashboardCommandLine, EachCommandLineGivesItsExitAndOutput)
{
    const Scratch scratch;
    const std::string plain = scratch.write("plain.json", plainModel);
    const std::string two = scratch.write("two.json", twoRootsModel);
    const std::string orphan = scratch.write("orphan.json", scriptWithoutParent);
    const std::string unreached = scratch.write("unreached.json", unreachedLeavesModel);
    const std::string dot = scratch.file("picture.dot");
    const std::string example = QD_EXAMPLE_MODEL;
    const std::string version = std::string("qd-dashboard ") + QD_VERSION + "\n";
    const CommandLine cases[] = {
        // One value per --metric; options and the model in any order.
        {"the model after --metric",
         {"run", "--metric", "qdcomp.LayerDepth", "@example"},
         "",
         0,
         {"  sensor plant\n"},
         {"qdcomp.LayerBreadth"},
         ""},
        {"the model before --metric=",
         {"run", "@example", "--metric=qdcomp.LayerBreadth", "--format", "csv"},
         "",
         0,
         {"qdcomp.LayerBreadth,0,scale,plant\n"},
         {"qdcomp.LayerDepth"},
         ""},
        {"a second value is the model",
         {"run", "--metric", "qdcomp.LayerDepth", "qdcomp.LayerBreadth"},
         "",
         2,
         {},
         {},
         "qdcomp.LayerBreadth: cannot be read"},
        {"--metric without a value", {"run", "--metric"}, "", 2, {}, {}, "--metric"},
        // A model without a query: the file artifact is no root, each root
        // gets its own depth run, and the picture marks what none reached.
        {"depth below the model, not the file",
         {"run", "@plain", "--metric", "qdcomp.LayerDepth", "--format", "csv"},
         "",
         0,
         {"qdcomp.LayerDepth,2,f m,m\n", "qdcomp.LayerDepth,2,c m,m\n"},
         {"file"},
         ""},
        {"breadth of every artifact",
         {"run", "@plain", "--metric", "qdcomp.LayerBreadth", "--format", "csv"},
         "",
         0,
         {"qdcomp.LayerBreadth,0,file,m\n", "qdcomp.LayerBreadth,0,f,m\n"},
         {},
         ""},
        {"one depth run per root",
         {"run", "@two", "--metric", "qdcomp.LayerDepth", "--format", "csv"},
         "",
         0,
         {"qdcomp.LayerDepth,2,B A,A\n", "qdcomp.LayerDepth,3,E A D,A\n", "qdcomp.LayerDepth,3,E C D,C\n"},
         {"lone"},
         ""},
        {"leaves without a depth row are named on standard error",
         {"run", "@unreached", "--metric", "qdcomp.LayerDepth", "--format", "csv"},
         "",
         0,
         {"qdcomp.LayerDepth,3,C R B,R\n", "qdcomp.LayerDepth,2,A R,R\n"},
         {},
         "qd-dashboard: note: layer depth gave 2 leaf item(s) of the query no row, as no path from them reaches a "
         "root: L K\n"},
        {"and listed in JSON",
         {"run", "@unreached", "--metric", "qdcomp.LayerDepth", "--format", "json"},
         "",
         0,
         {"  \"errors\": [],\n  \"leavesWithoutDepth\": [\n    \"L\",\n    \"K\"\n  ]\n}\n"},
         {},
         "no row"},
        {"an empty list when every leaf has its row",
         {"run", "@two", "--metric", "qdcomp.LayerDepth", "--format", "json"},
         "",
         0,
         {"  \"leavesWithoutDepth\": []\n}\n"},
         {},
         ""},
        {"the picture marks what no depth run reached",
         {"run", "@two", "--metric", "qdcomp.LayerDepth", "--dot", "@dot"},
         "",
         0,
         {},
         {},
         ""},
        // Wrappers run where their functions have recorded answers, unless
        // asked for by name.
        {"a plain model runs cleanly",
         {"run", "@plain"},
         "",
         0,
         {"qdcomp.QuadrelBlocks"},
         {"ComponentInterfaceSignals"},
         ""},
        {"the graph wrapper runs for the answered root",
         {"run", "@two", "--format", "csv"},
         "",
         0,
         {"qdcomp.ComponentInterfaceSignals,4,C,C\n"},
         {"ComponentInterfaceSignals,4,A"},
         ""},
        {"a wrapper asked for by name reports its missing answers",
         {"run", "@plain", "--metric", "qdcomp.ComponentInterfaceSignals"},
         "",
         1,
         {},
         {},
         "qdcomp.ComponentInterfaceSignals [m]: No recorded answer of "
         "'metric.internal.algorithms.ComponentInterfaceSignalSize'"},
        // Version, standard input.
        {"--version", {"--version"}, "", 0, {version}, {}, ""},
        {"the model from standard input",
         {"run", "-", "--metric", "qdcomp.QuadrelBlocks", "--format", "csv"},
         plainModel,
         0,
         {"qdcomp.QuadrelBlocks,12,m,m\n"},
         {},
         ""},
        {"standard input is named in errors",
         {"run", "-"},
         "{\n  \"artifacts\": [,]\n}",
         2,
         {},
         {},
         "<stdin>:2:17: syntax error"},
        // A script needs a parent: the message says why.
        {"a script without a parent",
         {"run", "@orphan"},
         "",
         2,
         {},
         {},
         "artifacts[0].script: the artifact has no parent, so its script could never be looked up"},
    };
    for (const CommandLine& c : cases) {
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            args.push_back(a == "@plain"           ? plain
                               : a == "@two"       ? two
                               : a == "@orphan"    ? orphan
                               : a == "@unreached" ? unreached
                               : a == "@dot"       ? dot
                               : a == "@example"   ? example
                                                   : a);
        }
        const Outcome o = dashboard(args, c.input);
        EXPECT_EQ(o.status, c.status) << c << "\n" << o.err;
        for (const std::string& text : c.inOut) {
            EXPECT_NE(o.out.find(text), std::string::npos) << c << ": " << text << "\n" << o.out;
        }
        for (const std::string& text : c.notInOut) {
            EXPECT_EQ(o.out.find(text), std::string::npos) << c << ": " << text << "\n" << o.out;
        }
        if (c.inErr.empty()) {
            EXPECT_EQ(o.err, "") << c;
        } else {
            EXPECT_NE(o.err.find(c.inErr), std::string::npos) << c << "\n" << o.err;
        }
    }
    const std::string picture = qdtest::readFile(dot);
    EXPECT_NE(picture.find(R"("lone" [label="lone\nqd_subsystem\nno depth run reached it, breadth 0", style=filled, )"
                           R"(fillcolor=lightgrey];)"),
              std::string::npos)
        << picture;
    EXPECT_NE(picture.find(R"("E" [label="E\nqd_subsystem C/D/E\ndepth 3, breadth 0"];)"), std::string::npos)
        << picture;
}

TEST(DashboardCommandLine, ListAlgorithmsPrintsHelp)
{
    const Outcome help = runProgram(QD_LIST_ALGORITHMS_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: qd-list-algorithms"), std::string::npos) << help.out;
    const Outcome wrong = runProgram(QD_LIST_ALGORITHMS_PATH, {"--frobnicate"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
}

using IdList = std::vector<std::optional<std::string>>;

IdList idsFromJson(const nlohmann::json& ids)
{
    IdList out;
    for (const nlohmann::json& id : ids) {
        out.push_back(id.is_null() ? std::nullopt : std::optional<std::string>(id.get<std::string>()));
    }
    return out;
}

TEST(DashboardCommandLine, EveryIdOfARowCanBeReadBackFromCsv)
{
    // Ids with a blank, a percent sign, a C1 control (CSI), one that reads
    // "null", beside an item (the empty artifact, null) among the root's children.
    const Scratch scratch;
    const std::string model = scratch.write("ids.json", R"({
        "artifacts": [{"id": "null", "type": "qd_model", "address": "M"},
                      {"id": "a b", "type": "qd_subsystem", "address": "M/A"},
                      {"id": "50%", "type": "qd_subsystem", "address": "M/B"},
                      {"id": "x,\"y\"", "type": "qd_subsystem", "address": "M/C"},
                      {"id": "c\u009b1m", "type": "qd_subsystem", "address": "M/D"}],
        "items": [{"id": "i"}],
        "relationships": [{"source": "null", "destination": "a b"}, {"source": "null", "destination": "50%"},
                          {"source": "null", "destination": "i"}, {"source": "a b", "destination": "x,\"y\""},
                          {"source": "null", "destination": "c\u009b1m"}],
        "query": {"roots": ["null"], "artifacts": ["null", "a b", "50%", "x,\"y\"", "c\u009b1m"]}})");
    const Outcome json = dashboard({"run", model, "--metric", "qdcomp.LayerBreadth", "--format", "json"});
    const Outcome csv = dashboard({"run", model, "--metric", "qdcomp.LayerBreadth", "--format", "csv"});
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(csv.status, 0) << csv.err;
    const nlohmann::json results = nlohmann::json::parse(json.out).at("results");
    const std::vector<std::string> rows = lines(csv.out);
    ASSERT_EQ(rows.size(), results.size() + 1);
    ASSERT_EQ(rows[0], "metric,value,artifacts,for");
    bool sawEmptyArtifact = false;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const std::vector<std::string> fields = csvFields(rows[i + 1]);
        ASSERT_EQ(fields.size(), 4U) << rows[i + 1];
        EXPECT_EQ(decodeIdList(fields[2]), idsFromJson(results[i].at("artifacts"))) << rows[i + 1];
        EXPECT_EQ(decodeIdList(fields[3]), idsFromJson(results[i].at("for"))) << rows[i + 1];
        EXPECT_EQ(results[i].at("for"), nlohmann::json::array({"null"}));
        for (const nlohmann::json& id : results[i].at("artifacts")) {
            sawEmptyArtifact = sawEmptyArtifact || id.is_null();
        }
    }
    EXPECT_TRUE(sawEmptyArtifact);
    // The literal id is written so that it cannot be taken for null.
    EXPECT_NE(csv.out.find("%6Eull a%20b"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("50%25"), std::string::npos) << csv.out;
    // A C1 control goes out as the escapes of its two bytes, never raw.
    const Outcome table = dashboard({"run", model, "--metric", "qdcomp.LayerBreadth"});
    for (const Outcome* text : {&csv, &table}) {
        EXPECT_NE(text->out.find("c%C2%9B1m"), std::string::npos) << text->out;
        EXPECT_EQ(text->out.find("\xC2\x9B"), std::string::npos) << text->out;
    }
}

} // namespace
