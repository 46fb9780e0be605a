// qd-dashboard run end to end: the built program, the service runtime, the
// algorithm bundle and the host interpreter together. The expected results of
// the bundled example (examples/plant.json) are worked out by hand below.

#include "tests/tools/DashboardProcess.hpp"
#include "tests/tools/OutputText.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using qdtest::csvFields;
using qdtest::dashboard;
using qdtest::decodeIdList;
using qdtest::lines;
using qdtest::Outcome;
using qdtest::readFile;
using qdtest::Scratch;

namespace {

// One result as the program prints it: the artifacts the result carries and
// those its run was made for. A layer breadth's children come in no fixed
// order, so rows compare them as a sorted list after the parent.
struct Row {
    std::string metric;
    std::uint64_t value;
    std::vector<std::string> artifacts;
    std::vector<std::string> forIds;

    bool operator==(const Row& o) const
    {
        return metric == o.metric && value == o.value && artifacts == o.artifacts && forIds == o.forIds;
    }
};

std::ostream& operator<<(std::ostream& out, const Row& r)
{
    out << r.metric << " " << r.value << " [";
    for (const std::string& a : r.artifacts) {
        out << " " << a;
    }
    out << " ] for [";
    for (const std::string& a : r.forIds) {
        out << " " << a;
    }
    return out << " ]";
}

// Ids as the rows above hold them: "null" for the empty artifact.
std::vector<std::string> idTexts(const std::string& text)
{
    std::vector<std::string> ids;
    for (const std::optional<std::string>& id : decodeIdList(text)) {
        ids.push_back(id.value_or("null"));
    }
    return ids;
}

Row normalised(Row row)
{
    if (row.metric == "qdcomp.LayerBreadth" && row.artifacts.size() > 1) {
        std::sort(row.artifacts.begin() + 1, row.artifacts.end());
    }
    return row;
}

// The example's results, in the order the bundle publishes its metrics
// (its manifest order), each metric's results in the order it returns them.
//
// The query has the root plant and the artifacts plant, ctrl, pid, scale,
// ctrlChart, valveRefA, pump, valveRefB, speed, sensor, valve, actuator,
// valveChart, limit. Its leaves are derived: the artifacts that are the
// source of no connected relationship: scale, ctrlChart, speed, sensor (its
// one relationship, to pump, is not connected), valveChart, limit. The
// shared sub-hierarchy valve is reached along two routes, through the
// reference valveRefA under pid and through valveRefB under pump.
const std::vector<Row> exampleResults = {
    // Recorded answer of "metric.internal.algorithms.QuadrelBlockCount".
    {"QuadrelBlockCount", 51, {"plant"}, {"plant"}},
    // Decisions, for each artifact with code or a script in file order:
    // scale: if, && (else does not count) = 2; ctrlChart (script through
    // "metric.internal.getPVScript" as "plant:Plant/Controller/Mode"): if,
    // &&, elseif = 3; speed: ?, for, while, || = 4 (the "if" and "||" in the
    // string and the block comment do not count); valveChart (as
    // "valve_lib:Valve/Actuator/Logic"): if = 1; limit: case, case = 2
    // (switch and otherwise do not count).
    {"qdcomp.TELVARDecisions", 2, {"scale"}, {"scale"}},
    {"qdcomp.TELVARDecisions", 3, {"ctrlChart"}, {"ctrlChart"}},
    {"qdcomp.TELVARDecisions", 4, {"speed"}, {"speed"}},
    {"qdcomp.TELVARDecisions", 1, {"valveChart"}, {"valveChart"}},
    {"qdcomp.TELVARDecisions", 2, {"limit"}, {"limit"}},
    // Recorded answers of "metric.internal.algorithms.PivoraDecisionCount",
    // for each query artifact that has one, in query order.
    {"qdcomp.PivoraDecisions", 2, {"ctrlChart"}, {"ctrlChart"}},
    {"qdcomp.PivoraDecisions", 1, {"valveChart"}, {"valveChart"}},
    // Effective lines: scale 8 lines, one only a comment = 7; ctrlChart 5;
    // speed 12 lines, two inside the block comment = 10; valveChart 4, one a
    // comment = 3; limit 10.
    {"qdcomp.TELVAReLOC", 7, {"scale"}, {"scale"}},
    {"qdcomp.TELVAReLOC", 5, {"ctrlChart"}, {"ctrlChart"}},
    {"qdcomp.TELVAReLOC", 10, {"speed"}, {"speed"}},
    {"qdcomp.TELVAReLOC", 3, {"valveChart"}, {"valveChart"}},
    {"qdcomp.TELVAReLOC", 10, {"limit"}, {"limit"}},
    // Breadth, for each query artifact that is not a reference, in query
    // order: the distinct destinations of its connected kind-1/2 query
    // relationships. ctrl's children include the item "note" (null).
    // valveRefA and valveRefB are references and get no result. sensor's
    // relationship to pump is kind 5 and not connected: 0.
    {"qdcomp.LayerBreadth", 3, {"plant", "ctrl", "pump", "sensor"}, {"plant"}},
    {"qdcomp.LayerBreadth", 3, {"ctrl", "ctrlChart", "null", "pid"}, {"plant"}},
    {"qdcomp.LayerBreadth", 2, {"pid", "scale", "valveRefA"}, {"plant"}},
    {"qdcomp.LayerBreadth", 0, {"scale"}, {"plant"}},
    {"qdcomp.LayerBreadth", 0, {"ctrlChart"}, {"plant"}},
    {"qdcomp.LayerBreadth", 2, {"pump", "speed", "valveRefB"}, {"plant"}},
    {"qdcomp.LayerBreadth", 0, {"speed"}, {"plant"}},
    {"qdcomp.LayerBreadth", 0, {"sensor"}, {"plant"}},
    {"qdcomp.LayerBreadth", 2, {"valve", "actuator", "limit"}, {"plant"}},
    {"qdcomp.LayerBreadth", 1, {"actuator", "valveChart"}, {"plant"}},
    {"qdcomp.LayerBreadth", 0, {"valveChart"}, {"plant"}},
    {"qdcomp.LayerBreadth", 0, {"limit"}, {"plant"}},
    // The graph metrics run once on the query, made for its root plant.
    // Depth: the longest path from each leaf up to plant, references walked
    // through and not counted. valveChart and limit reach valve along both
    // routes; the route through pid is one layer longer (plant, ctrl, pid,
    // valve, ... against plant, pump, valve, ...), so it is the one counted.
    // The chain keys (addresses joined with "/") sorted in descending order:
    // Plant/Plant/Sensor/, Plant/Plant/Pump/lib/speed.tv/, then under
    // Plant/Plant/Controller/Plant/Controller/: PID/lib/scale.tv/ ('l' after
    // 'V'), PID/Valve/Valve/limit/ ('l' after 'A'), PID/Valve/Valve/Actuator/
    // ..., Mode/ ('M' before 'P'). No key lies inside the one before it, so
    // all six are reported, deepest artifact first, then root downwards.
    {"qdcomp.LayerDepth", 2, {"sensor", "plant"}, {"plant"}},
    {"qdcomp.LayerDepth", 3, {"speed", "plant", "pump"}, {"plant"}},
    {"qdcomp.LayerDepth", 4, {"scale", "plant", "ctrl", "pid"}, {"plant"}},
    {"qdcomp.LayerDepth", 5, {"limit", "plant", "ctrl", "pid", "valve"}, {"plant"}},
    {"qdcomp.LayerDepth", 6, {"valveChart", "plant", "ctrl", "pid", "valve", "actuator"}, {"plant"}},
    {"qdcomp.LayerDepth", 3, {"ctrlChart", "plant", "ctrl"}, {"plant"}},
    // One more than each decision count above, in the same order; the
    // aggregated result carries no artifacts, the run was made for the
    // artifact whose decisions it counts.
    {"qdcomp.CyclomaticComplexity", 3, {}, {"scale"}},
    {"qdcomp.CyclomaticComplexity", 4, {}, {"ctrlChart"}},
    {"qdcomp.CyclomaticComplexity", 5, {}, {"speed"}},
    {"qdcomp.CyclomaticComplexity", 2, {}, {"valveChart"}},
    {"qdcomp.CyclomaticComplexity", 3, {}, {"limit"}},
    // Recorded answers, for each query artifact that has one.
    {"qdcomp.PivoraTransitions", 3, {"ctrlChart"}, {"ctrlChart"}},
    {"qdcomp.PivoraTransitions", 2, {"valveChart"}, {"valveChart"}},
    {"qdcomp.PivoraStates", 2, {"ctrlChart"}, {"ctrlChart"}},
    {"qdcomp.PivoraStates", 2, {"valveChart"}, {"valveChart"}},
    {"qdcomp.QuadrelDecisions", 4, {"ctrl"}, {"ctrl"}},
    {"qdcomp.QuadrelDecisions", 1, {"pump"}, {"pump"}},
    {"qdcomp.QuadrelSignalLines", 23, {"plant"}, {"plant"}},
    {"qdcomp.QuadrelSignalLines", 11, {"ctrl"}, {"ctrl"}},
    {"qdcomp.InterfacePorts", 5, {"ctrl"}, {"ctrl"}},
    {"qdcomp.InterfacePorts", 3, {"pump"}, {"pump"}},
    {"qdcomp.InterfacePorts", 2, {"sensor"}, {"sensor"}},
    {"qdcomp.QuadrelGotos", 1, {"pid"}, {"pid"}},
    // The graph wrapper runs for the query's one root, which has an answer.
    {"qdcomp.ComponentInterfaceSignals", 12, {"plant"}, {"plant"}},
    {"qdcomp.QuadrelBlocks", 42, {"plant"}, {"plant"}},
    {"qdcomp.QuadrelBlocks", 17, {"ctrl"}, {"ctrl"}},
    {"qdcomp.QuadrelBlocks", 9, {"pump"}, {"pump"}},
    {"qdcomp.QuadrelBlocks", 6, {"valve"}, {"valve"}},
};

std::vector<Row> normalised(const std::vector<Row>& rows)
{
    std::vector<Row> out;
    for (const Row& r : rows) {
        out.push_back(normalised(r));
    }
    return out;
}

std::vector<Row> only(const std::vector<std::string>& metrics)
{
    std::vector<Row> rows;
    for (const std::string& m : metrics) {
        for (const Row& r : exampleResults) {
            if (r.metric == m) {
                rows.push_back(r);
            }
        }
    }
    return rows;
}

std::vector<Row> rowsFromJson(const nlohmann::json& results)
{
    std::vector<Row> rows;
    for (const nlohmann::json& r : results) {
        Row row {r.at("metric").get<std::string>(), r.at("value").get<std::uint64_t>(), {}, {}};
        for (const nlohmann::json& a : r.at("artifacts")) {
            row.artifacts.push_back(a.is_null() ? "null" : a.get<std::string>());
        }
        for (const nlohmann::json& a : r.at("for")) {
            row.forIds.push_back(a.get<std::string>());
        }
        rows.push_back(normalised(row));
    }
    return rows;
}

std::vector<std::string> words(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; std::getline(in, w, separator);) {
        if (!w.empty()) {
            out.push_back(w);
        }
    }
    return out;
}

TEST(Dashboard, ListsThePublishedIdentifiers)
{
    const Outcome o = dashboard({"list"});
    EXPECT_EQ(o.status, 0) << o.err;
    std::vector<std::string> ids = lines(o.out);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids,
              (std::vector<std::string> {
                  "QuadrelBlockCount", "qdcomp.ComponentInterfaceSignals", "qdcomp.CyclomaticComplexity",
                  "qdcomp.InterfacePorts", "qdcomp.LayerBreadth", "qdcomp.LayerDepth", "qdcomp.PivoraDecisions",
                  "qdcomp.PivoraStates", "qdcomp.PivoraTransitions", "qdcomp.QuadrelBlocks", "qdcomp.QuadrelDecisions",
                  "qdcomp.QuadrelGotos", "qdcomp.QuadrelSignalLines", "qdcomp.TELVARDecisions", "qdcomp.TELVAReLOC"}));
}

TEST(Dashboard, RunsTheExampleAsAnAlignedTable)
{
    const Outcome o = dashboard({"run"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const std::vector<std::string> table = lines(o.out);
    ASSERT_FALSE(table.empty());
    const std::size_t valueEnd = table[0].find("value") + 5;
    const std::size_t forAt = table[0].find("for");
    const std::size_t artifactsAt = table[0].find("artifacts");
    EXPECT_EQ(table[0].rfind("metric", 0), 0U);
    std::vector<Row> rows;
    for (std::size_t i = 1; i < table.size(); ++i) {
        const std::string& line = table[i];
        // Values end in the value column's last character; artifacts start
        // under their heading.
        ASSERT_GE(line.size(), valueEnd) << line;
        EXPECT_NE(line[valueEnd - 1], ' ') << line;
        EXPECT_EQ(line.substr(valueEnd, 2), "  ") << line;
        const std::vector<std::string> head = words(line.substr(0, valueEnd), ' ');
        ASSERT_EQ(head.size(), 2U) << line;
        ASSERT_EQ(line.substr(forAt - 2, 2), "  ") << line;
        const std::string forText = line.substr(forAt, artifactsAt - 2 - forAt);
        rows.push_back(
            normalised(Row {head[0], std::stoull(head[1]),
                            line.size() > artifactsAt ? idTexts(line.substr(artifactsAt)) : std::vector<std::string> {},
                            idTexts(forText.substr(0, forText.find_last_not_of(' ') + 1))}));
    }
    EXPECT_EQ(rows, normalised(exampleResults));
}

TEST(Dashboard, RunsTheExampleAsJson)
{
    const Outcome o = dashboard({"run", QD_EXAMPLE_MODEL, "--format", "json"});
    ASSERT_EQ(o.status, 0) << o.err;
    const nlohmann::json document = nlohmann::json::parse(o.out);
    EXPECT_EQ(document.size(), 3U);
    EXPECT_EQ(document.at("errors"), nlohmann::json::array());
    EXPECT_EQ(document.at("leavesWithoutDepth"), nlohmann::json::array());
    EXPECT_EQ(rowsFromJson(document.at("results")), normalised(exampleResults));
    // Every identifier the bundle publishes has rows on the example.
    // The empty artifact among ctrl's children is null, not a text.
    std::set<std::string> metrics;
    std::size_t nulls = 0;
    for (const nlohmann::json& r : document.at("results")) {
        metrics.insert(r.at("metric").get<std::string>());
        if (r.at("metric") == "qdcomp.LayerBreadth" && r.at("artifacts")[0] == "ctrl") {
            nulls = static_cast<std::size_t>(std::count(r.at("artifacts").begin(), r.at("artifacts").end(), nullptr));
        }
    }
    EXPECT_EQ(metrics.size(), 15U);
    EXPECT_EQ(nulls, 1U);
}

TEST(Dashboard, RunsTheExampleAsCsv)
{
    const Outcome o = dashboard({"run", "--format", "csv"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> csv = lines(o.out);
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv[0], "metric,value,artifacts,for");
    std::vector<Row> rows;
    for (std::size_t i = 1; i < csv.size(); ++i) {
        const std::vector<std::string> fields = csvFields(csv[i]);
        ASSERT_EQ(fields.size(), 4U) << csv[i];
        rows.push_back(normalised(Row {fields[0], std::stoull(fields[1]), idTexts(fields[2]), idTexts(fields[3])}));
    }
    EXPECT_EQ(rows, normalised(exampleResults));
}

TEST(Dashboard, RunsOnlyTheMetricsAskedFor)
{
    // In the order asked, each once. Cyclomatic complexity needs the decision
    // counts, which run for it without being printed.
    const Outcome o = dashboard({"run", "--format", "json", "--metric", "qdcomp.CyclomaticComplexity", "--metric",
                                 "qdcomp.LayerDepth", "--metric", "qdcomp.CyclomaticComplexity"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(rowsFromJson(nlohmann::json::parse(o.out).at("results")),
              normalised(only({"qdcomp.CyclomaticComplexity", "qdcomp.LayerDepth"})));
}

TEST(Dashboard, SuggestsTheNearestIdentifierForAnUnknownMetric)
{
    // Case matters: no run at all, not even of the valid one.
    const Outcome o = dashboard({"run", "--metric", "qdcomp.LayerDepth", "--metric", "qdcomp.layerdepth"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "qd-dashboard: unknown metric \"qdcomp.layerdepth\" (did you mean \"qdcomp.LayerDepth\"?); "
              "qd-dashboard list prints the bundle's metrics\n");
}

TEST(Dashboard, NamesTheBundlePathItTried)
{
    const Scratch scratch;
    const std::string notALibrary = scratch.write("libfake.so", "not a shared library");
    struct Case {
        std::string bundle;
        std::string message;
    } cases[] = {
        {"/nonexistent/libbundle.so", "the algorithm bundle was not found at /nonexistent/libbundle.so"},
        {notALibrary, "the algorithm bundle at " + notALibrary + " could not be loaded"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"list", "run"}) {
            const Outcome o = dashboard({command, "--bundle", c.bundle});
            EXPECT_EQ(o.status, 2) << command << " " << c.bundle;
            EXPECT_EQ(o.out, "");
            EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        }
    }
}

TEST(Dashboard, RefusesAnInvalidModelWithoutRunningIt)
{
    const Scratch scratch;
    struct Case {
        const char* why;
        std::string text;
        std::string message;
    } cases[] = {
        {"syntax", "{\n  \"artifacts\": [,]\n}", "bad.json:2:17: syntax error"},
        {"missing key", R"({"artifacts": [{"id": "a"}]})", "bad.json:1:16: artifacts[0].type: missing (required)"},
        {"wrong type", R"({"artifacts": [{"id": "a", "type": 3}]})",
         "bad.json:1:36: artifacts[0].type: expected a string, got 3"},
        {"duplicate id", R"({"artifacts": [{"id": "a", "type": "t"}, {"id": "a", "type": "t"}]})",
         "bad.json:1:49: artifacts[1].id: duplicate id \"a\""},
        {"unknown id", R"({"artifacts": [{"id": "a", "type": "t"}], "query": {"leaves": ["b"]}})",
         "bad.json:1:64: query.leaves[0]: unknown id \"b\""},
        {"index out of range", R"({"artifacts": [], "query": {"relationships": [0]}})",
         "bad.json:1:47: query.relationships[0]: index 0 out of range"},
        {"function no algorithm runs",
         R"({"artifacts": [{"id": "a", "type": "t"}], "interpreter": {"metric.internal.algorithms.Nope": {"a": 1}}})",
         "bad.json:1:59: interpreter[\"metric.internal.algorithms.Nope\"]: no algorithm of the service runs this "
         "function"},
    };
    for (const Case& c : cases) {
        const std::string path = scratch.write("bad.json", c.text);
        const Outcome o = dashboard({"run", path, "--format", "json"});
        EXPECT_EQ(o.status, 2) << c.why;
        EXPECT_EQ(o.out, "") << c.why;
        EXPECT_EQ(o.err.find(scratch.file(c.message)), 0U) << c.why << ": " << o.err;
    }
    const Outcome missing = dashboard({"run", scratch.file("absent.json")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, scratch.file("absent.json") + ": cannot be read (No such file or directory)\n");
}

TEST(Dashboard, ReportsRunsThatRaiseAndRunsTheRest)
{
    // f is a TELVAR function without code; the chart's script is found;
    // the graph wrapper has no recorded answer for the root m.
    const Scratch scratch;
    const std::string model = scratch.write("m.json", R"({
        "artifacts": [{"id": "file", "type": "qd_file", "address": "x/plant.qdm"},
                      {"id": "m", "type": "qd_model", "address": "M", "parent": "file"},
                      {"id": "f", "type": "m_func", "address": "f.tv", "script": "if a\nend", "parent": "file"},
                      {"id": "c", "type": "pv_chart", "address": "M/C", "parent": "file", "script": "if a || b\nend"}],
        "relationships": [{"source": "m", "destination": "f"}, {"source": "m", "destination": "c"}],
        "query": {"roots": ["m"], "artifacts": ["m", "f", "c"]},
        "interpreter": {"metric.internal.algorithms.StateCount": {"c": 4}}})");
    const Outcome o = dashboard({"run", model, "--format", "json", "--metric", "qdcomp.TELVARDecisions", "--metric",
                                 "qdcomp.CyclomaticComplexity", "--metric", "qdcomp.ComponentInterfaceSignals",
                                 "--metric", "qdcomp.PivoraStates"});
    EXPECT_EQ(o.status, 1) << o.err;
    const nlohmann::json document = nlohmann::json::parse(o.out);
    EXPECT_EQ(rowsFromJson(document.at("results")),
              (std::vector<Row> {{"qdcomp.TELVARDecisions", 2, {"c"}, {"c"}},
                                 {"qdcomp.CyclomaticComplexity", 3, {}, {"c"}},
                                 {"qdcomp.PivoraStates", 4, {"c"}, {"c"}}}));
    const nlohmann::json& errors = document.at("errors");
    ASSERT_EQ(errors.size(), 3U) << errors.dump(2);
    EXPECT_EQ(errors[0].at("metric"), "qdcomp.TELVARDecisions");
    EXPECT_EQ(errors[0].at("artifacts"), nlohmann::json::array({"f"}));
    EXPECT_EQ(errors[0].at("for"), nlohmann::json::array({"f"}));
    EXPECT_EQ(errors[1].at("metric"), "qdcomp.CyclomaticComplexity");
    EXPECT_EQ(errors[1].at("for"), nlohmann::json::array({"f"}));
    EXPECT_EQ(errors[1].at("message").get<std::string>().rfind("its decision count failed: ", 0), 0U);
    EXPECT_EQ(errors[2].at("metric"), "qdcomp.ComponentInterfaceSignals");
    EXPECT_EQ(errors[2].at("for"), nlohmann::json::array({"m"}));
    EXPECT_NE(
        errors[2].at("message").get<std::string>().find("metric.internal.algorithms.ComponentInterfaceSignalSize"),
        std::string::npos);

    // In the table and CSV formats the errors go to the error stream.
    const Outcome table = dashboard({"run", model, "--metric", "qdcomp.ComponentInterfaceSignals"});
    EXPECT_EQ(table.status, 1);
    EXPECT_EQ(lines(table.out).size(), 1U);
    EXPECT_NE(table.err.find("qdcomp.ComponentInterfaceSignals [m]: "), std::string::npos) << table.err;
}

TEST(Dashboard, DrawsTheHierarchyWithDepthAndBreadth)
{
    const Scratch scratch;
    const std::string dot = scratch.file("plant.dot");
    // The picture needs both hierarchy metrics even when others are asked for.
    const Outcome o = dashboard({"run", "--metric", "QuadrelBlockCount", "--dot", dot});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(lines(o.out).size(), 2U);
    const std::string picture = readFile(dot);
    EXPECT_EQ(picture.rfind("digraph hierarchy {\n", 0), 0U);
    for (
        const std::string& expected : {
            std::string(R"("plant" [label="plant\nqd_model Plant\ndepth 1, breadth 3"];)"),
            // valve stands in layer 4 on the longer route, through pid.
            std::string(R"("valve" [label="valve\nqd_model Valve\ndepth 4, breadth 2"];)"),
            std::string(R"("valveChart" [label="valveChart\npv_chart Valve/Actuator/Logic\ndepth 6, breadth 0"];)"),
            // A reference is no layer and gets no breadth.
            std::string(
                R"("valveRefA" [label="valveRefA\nqd_model_reference Plant/Controller/PID/Valve\ndepth -, breadth -", style=dashed];)"),
            std::string(R"("note" [label="note\nitem", shape=ellipse];)"),
            std::string(R"("pid" -> "scale" [label="kind 2"];)"),
            std::string(R"("sensor" -> "pump" [label="kind 5", style=dotted];)"),
            std::string(R"("valveRefB" -> "valve";)"),
        }) {
        EXPECT_NE(picture.find(expected), std::string::npos) << expected << "\n" << picture;
    }

    const Outcome unwritable = dashboard({"run", "--dot", "/nonexistent/dir/plant.dot"});
    EXPECT_EQ(unwritable.status, 4);
    EXPECT_EQ(unwritable.out, "");
    EXPECT_NE(unwritable.err.find("/nonexistent/dir/plant.dot"), std::string::npos);
}

TEST(Dashboard, ExitStatusesOfTheCommandLine)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* inOutput;
    } cases[] = {
        {{"--help"}, 0, "Commands:"},
        {{"run", "--help"}, 0, "--metric"},
        {{"list", "--help"}, 0, "--bundle"},
        {{}, 2, "a command is expected"},
        {{"run", "--format", "xml"}, 2, "--format"},
        {{"run", "a.json", "b.json"}, 2, "b.json"},
        {{"frobnicate"}, 2, "frobnicate"},
    };
    for (const Case& c : cases) {
        const Outcome o = dashboard(c.args);
        EXPECT_EQ(o.status, c.status) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_NE((o.out + o.err).find(c.inOutput), std::string::npos) << o.out << o.err;
    }
}

} // namespace
