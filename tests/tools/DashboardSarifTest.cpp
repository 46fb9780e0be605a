// qd-dashboard's SARIF log of a gated run: valid SARIF 2.1.0 as Microsoft's
// validator checks it (locked in tests/sarif) under its own rules and those
// of GitHub and Azure DevOps, a rule per metric with its documentation, a
// result per violation that names it, at its file, line and address, with a
// fingerprint that is the same in every run for the same subject, and the
// runs that raised as notifications; addresses that would climb out of the
// repository placed at the model instead.

#include "tests/tools/DashboardProcess.hpp"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using nlohmann::json;
using qdtest::dashboard;
using qdtest::Outcome;
using qdtest::readFile;
using qdtest::Scratch;
using testing::HasSubstr;

namespace {

const std::string fixtures = QD_SOURCE_DIR "/tests/tools/fixtures/";
const std::string validator = QD_SOURCE_DIR "/tests/sarif/node_modules/@microsoft/sarif-multitool/bin.js";

// An Azure DevOps pipeline's identity, which its Advanced Security requires
// of every log and only the pipeline can give.
const std::vector<std::string> azurePipeline = {
    "--sarif-id",          "azuredevops/pipeline/build/plant/pump/12/0d6f3a0e-52b1-4f0a-9a51-1f3c2e4d5a6b/main/345",
    "--sarif-id-property", "azuredevops/pipeline/build/buildDefinitionId=12",
    "--sarif-id-property", "azuredevops/pipeline/build/buildDefinitionName=pump-ci",
    "--sarif-id-property", "azuredevops/pipeline/build/phaseId=0d6f3a0e-52b1-4f0a-9a51-1f3c2e4d5a6b",
    "--sarif-id-property", "azuredevops/pipeline/build/phaseName=gate",
};

// The validator's errors and warnings on `log` under the rule sets
// `ruleKinds` ("Sarif;Gh;Ado"), one a line; empty when it found none.
std::string validationFindings(const std::string& log, const std::string& ruleKinds, const Scratch& scratch)
{
    const std::string findings = scratch.file("findings.sarif");
    // The validator's launcher hands its arguments to a shell: the list of
    // rule sets is quoted for it.
    const Outcome outcome
        = qdtest::runProgram("/usr/bin/env",
                             {"node", validator, "validate", log, "--rule-kind", "\"" + ruleKinds + "\"", "--output",
                              findings, "--log", "ForceOverwrite"});
    if (outcome.status != 0) {
        return "the validator failed (scripts/install-deps installs it): " + outcome.out + outcome.err;
    }
    const json report = json::parse(readFile(findings), nullptr, false);
    if (report.is_discarded()) {
        return "the validator wrote no findings: " + outcome.out;
    }
    std::string errors;
    for (const json& finding : report["runs"][0]["results"]) {
        const std::string level = finding.value("level", "warning");
        if (level == "error" || level == "warning") {
            errors += finding.dump() + "\n";
        }
    }
    return errors;
}

class DashboardSarifTest : public testing::Test {
protected:
    // A gated run of `day`'s model into the week's store, its SARIF log.
    json gatedRun(const std::string& day, const std::vector<std::string>& more = {}, int status = 3) const
    {
        std::vector<std::string> args = {"run",      fixtures + "week-" + day + ".json",
                                         "--store",  store_,
                                         "--label",  day,
                                         "--metric", "qdcomp.TELVARDecisions",
                                         "--metric", "qdcomp.LayerBreadth",
                                         "--metric", "qdcomp.QuadrelGotos",
                                         "--max",    "qdcomp.TELVARDecisions=1",
                                         "--max",    "qdcomp.LayerBreadth=1",
                                         "--sarif",  scratch_.file(day + ".sarif")};
        args.insert(args.end(), more.begin(), more.end());
        const Outcome outcome = dashboard(args);
        EXPECT_EQ(outcome.status, status) << outcome.err;
        return json::parse(readFile(scratch_.file(day + ".sarif")), nullptr, false);
    }

    Scratch scratch_;
    std::string store_ = scratch_.file("runs.db");
};

TEST_F(DashboardSarifTest, LogOfAGatedRunIsValidForEveryReviewSystem)
{
    gatedRun("mon", azurePipeline);
    std::vector<std::string> tueArgs = {"--baseline", "mon"};
    tueArgs.insert(tueArgs.end(), azurePipeline.begin(), azurePipeline.end());
    const json log = gatedRun("tue", tueArgs);
    ASSERT_FALSE(log.is_discarded());
    EXPECT_EQ(validationFindings(scratch_.file("tue.sarif"), "Sarif;Gh;Ado", scratch_), "");
    // The harness sees a finding where there is one: a rule without its
    // full description, which GitHub requires.
    json broken = log;
    broken["runs"][0]["tool"]["driver"]["rules"][0].erase("fullDescription");
    const std::string brokenPath = scratch_.write("broken.sarif", broken.dump());
    EXPECT_THAT(validationFindings(brokenPath, "Gh", scratch_), HasSubstr("GH2012"));

    const json& run = log["runs"][0];
    const json& driver = run["tool"]["driver"];
    EXPECT_EQ(driver["semanticVersion"], driver["version"]);
    EXPECT_THAT(driver["fullName"].get<std::string>(),
                HasSubstr("qd-dashboard " + driver["version"].get<std::string>()));
    std::vector<std::string> rules;
    for (const json& rule : driver["rules"]) {
        rules.push_back(rule["id"]);
        EXPECT_THAT(rule["help"]["markdown"].get<std::string>(), HasSubstr("docs/metrics.md#")) << rule;
    }
    EXPECT_EQ(rules,
              (std::vector<std::string> {"qdcomp.TELVARDecisions", "qdcomp.LayerBreadth", "qdcomp.QuadrelGotos"}));
    // The descriptions are the documentation's, its marks in markdown only.
    const json& decisions = driver["rules"][0];
    EXPECT_EQ(decisions["name"], "TELVARDecisionsAboveLimit");
    EXPECT_EQ(decisions["shortDescription"]["text"], "The decisions in TELVAR code.");
    EXPECT_THAT(decisions["fullDescription"]["text"].get<std::string>(),
                HasSubstr("- the keywords if, elseif, for, while, case and catch"));
    EXPECT_THAT(decisions["help"]["markdown"].get<std::string>(), HasSubstr("- the keywords `if`, `elseif`"));
    EXPECT_EQ(run["automationDetails"]["id"], azurePipeline[1]);
    EXPECT_EQ(run["automationDetails"]["properties"]["azuredevops/pipeline/build/phaseName"], "gate");

    const json& results = run["results"];
    ASSERT_EQ(results.size(), 3U) << results.dump(2);
    const struct {
        const char* level;
        const char* state;
        const char* uri;
        int line;
        const char* name;
        const char* message;
    } expected[] = {
        // A function is placed in its own file, at the decision that passes
        // the limit (the second: elseif on line 4).
        {"error", "updated", "lib/check.tv", 4, "check",
         "qdcomp.TELVARDecisions of lib/check.tv (check) is 3, above its limit 1; worse, 2 in the baseline."},
        // A model file has no lines of its own.
        {"note", "unchanged", "models/pump.qdm", 1, "plant",
         "qdcomp.LayerBreadth of Pump (plant) is 3, above its limit 1; kept, 3 in the baseline."},
        {"error", "new", "models/pump.qdm", 1, "safety",
         "qdcomp.LayerBreadth of Pump/Safety (safety) is 2, above its limit 1; new, 1 in the baseline."},
    };
    for (std::size_t i = 0; i < results.size(); ++i) {
        const json& r = results[i];
        EXPECT_EQ(r["level"], expected[i].level) << i;
        EXPECT_EQ(r["baselineState"], expected[i].state) << i;
        EXPECT_EQ(r["message"]["text"], expected[i].message) << i;
        const json& location = r["locations"][0];
        EXPECT_EQ(location["physicalLocation"]["artifactLocation"],
                  (json {{"uri", expected[i].uri}, {"uriBaseId", "SRCROOT"}}))
            << i;
        EXPECT_EQ(location["physicalLocation"]["region"], (json {{"startLine", expected[i].line}})) << i;
        EXPECT_EQ(location["logicalLocations"][0]["name"], expected[i].name) << i;
        EXPECT_EQ(driver["rules"][r["ruleIndex"].get<std::size_t>()]["id"], r["ruleId"]) << i;
    }
    EXPECT_EQ(results[0]["properties"]["baselineValue"], 2);

    // The runs that raised (a wrapper without recorded answers) as
    // notifications of the tool.
    const json& notifications = run["invocations"][0]["toolExecutionNotifications"];
    ASSERT_FALSE(notifications.empty());
    EXPECT_THAT(notifications[0]["message"]["text"].get<std::string>(), HasSubstr("qdcomp.QuadrelGotos ["));
    EXPECT_EQ(notifications[0]["associatedRule"]["id"], "qdcomp.QuadrelGotos");
    EXPECT_EQ(run["invocations"][0]["executionSuccessful"], false);
}

// Monday gated against Tuesday: safety's breadth, above its limit there, is
// fixed, a result absent from this run that every review system takes.
TEST_F(DashboardSarifTest, BaselineViolationsAreAbsentResults)
{
    gatedRun("mon");
    const json tue = gatedRun("tue", {"--baseline", "mon"});
    std::vector<std::string> args = {"run",        fixtures + "week-mon.json",  "--store",    store_,
                                     "--metric",   "qdcomp.TELVARDecisions",    "--metric",   "qdcomp.LayerBreadth",
                                     "--max",      "qdcomp.TELVARDecisions=1",  "--max",      "qdcomp.LayerBreadth=1",
                                     "--sarif",    scratch_.file("back.sarif"), "--baseline", "tue",
                                     "--no-record"};
    args.insert(args.end(), azurePipeline.begin(), azurePipeline.end());
    const Outcome back = dashboard(args);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(validationFindings(scratch_.file("back.sarif"), "Sarif;Gh;Ado", scratch_), "");
    const json log = json::parse(readFile(scratch_.file("back.sarif")));
    const json& results = log["runs"][0]["results"];
    ASSERT_EQ(results.size(), 3U) << results;
    const json& fixed = results[2];
    EXPECT_EQ(fixed["baselineState"], "absent");
    EXPECT_EQ(fixed["level"], "none");
    EXPECT_EQ(fixed["locations"][0]["logicalLocations"][0]["name"], "safety");
    EXPECT_EQ(fixed["properties"]["baselineValue"], 2);
    // The fingerprint of safety's result on Tuesday.
    EXPECT_EQ(fixed["partialFingerprints"], tue["runs"][0]["results"][2]["partialFingerprints"]);
    EXPECT_EQ(log["runs"][0]["properties"]["baseline"]["label"], "tue");
}

TEST_F(DashboardSarifTest, FingerprintsStayWithTheSubjectAcrossRuns)
{
    const json mon = gatedRun("mon");
    const json tue = gatedRun("tue", {"--baseline", "mon"});
    const auto fingerprint = [](const json& log, std::size_t i) {
        return log["runs"][0]["results"][i]["partialFingerprints"]["qdSubject/v2"].get<std::string>();
    };
    // check and plant in both runs; safety only above its limit on tue.
    ASSERT_EQ(mon["runs"][0]["results"].size(), 2U);
    EXPECT_EQ(fingerprint(mon, 0), fingerprint(tue, 0));
    EXPECT_EQ(fingerprint(mon, 1), fingerprint(tue, 1));
    EXPECT_NE(fingerprint(tue, 1), fingerprint(tue, 2));
    EXPECT_NE(fingerprint(tue, 0), fingerprint(tue, 1));
    // Without an id of its own, the analysis is the program's, the label its
    // instance; only Azure DevOps asks for more.
    EXPECT_EQ(tue["runs"][0]["automationDetails"], (json {{"id", "qd-dashboard/tue"}}));
    EXPECT_EQ(validationFindings(scratch_.file("tue.sarif"), "Sarif;Gh", scratch_), "");
}

TEST_F(DashboardSarifTest, AFixedViolationIsPlacedAtItsSubject)
{
    gatedRun("tue");
    // Against tue, mon fixed safety's breadth and keeps the rest: nothing
    // fails but the wrapper without answers (exit status 1).
    std::vector<std::string> monArgs = {"--baseline", "tue"};
    monArgs.insert(monArgs.end(), azurePipeline.begin(), azurePipeline.end());
    const json log = gatedRun("mon", monArgs, 1);
    EXPECT_EQ(validationFindings(scratch_.file("mon.sarif"), "Sarif;Gh;Ado", scratch_), "");
    const json& results = log["runs"][0]["results"];
    ASSERT_EQ(results.size(), 3U) << results.dump(2);
    const json& fixed = results[2];
    EXPECT_EQ(fixed["baselineState"], "absent");
    EXPECT_EQ(fixed["message"]["text"],
              "qdcomp.LayerBreadth of Pump/Safety (safety) was 2 in the baseline, above "
              "its limit 1; fixed: gone or within its limit now.");
    EXPECT_EQ(fixed["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "models/pump.qdm");
    EXPECT_EQ(fixed["locations"][0]["logicalLocations"][0]["fullyQualifiedName"], "Pump/Safety");
}

TEST_F(DashboardSarifTest, AFunctionIsPlacedWhereItsDecisionsPassTheLimit)
{
    scratch_.write("model.json", R"({"artifacts": [{"id": "f", "type": "m_func", "address": "lib/f.tv",
        "code": "function y = f(x)\n  if x\n    y = 1\n  elseif x > 2\n    y = a || b\n  end\nend"}]})");
    const std::vector<std::string> args = {"run",     "model.json",
                                           "--max",   "qdcomp.TELVARDecisions=1",
                                           "--max",   "qdcomp.CyclomaticComplexity=2",
                                           "--max",   "qdcomp.TELVAReLOC=0",
                                           "--sarif", "model.sarif"};
    const Outcome outcome = qdtest::runProgram(QD_DASHBOARD_PATH, args, "", scratch_.file(""));
    ASSERT_EQ(outcome.status, 3) << outcome.err;
    const json log = json::parse(readFile(scratch_.file("model.sarif")), nullptr, false);
    ASSERT_FALSE(log.is_discarded());
    std::map<std::string, json> lines;
    for (const json& result : log["runs"][0]["results"]) {
        const json& physical = result["locations"][0]["physicalLocation"];
        EXPECT_EQ(physical["artifactLocation"]["uri"], "lib/f.tv") << result;
        lines[result["ruleId"]] = physical["region"]["startLine"];
    }
    // Three decisions (if on line 2, elseif on 4, || on 5): the second
    // passes a limit of 1; complexity, one more, passes 2 at the same one;
    // the other metrics place the code's first line.
    EXPECT_EQ(lines,
              (std::map<std::string, json> {
                  {"qdcomp.TELVARDecisions", 4}, {"qdcomp.CyclomaticComplexity", 4}, {"qdcomp.TELVAReLOC", 1}}));
}

TEST_F(DashboardSarifTest, AddressesThatClimbOutAreNoUris)
{
    const std::string model = R"({"artifacts": [
        {"id": "up", "type": "qd_file", "address": "../../etc/passwd"},
        {"id": "root", "type": "qd_file", "address": "/../../root/.ssh/id_rsa"},
        {"id": "uri", "type": "qd_file", "address": "file:///etc/passwd"},
        {"id": "a", "type": "qd_model", "address": "A", "parent": "up"},
        {"id": "b", "type": "qd_subsystem", "address": "A/B", "parent": "root"},
        {"id": "c", "type": "qd_subsystem", "address": "A/C", "parent": "uri"},
        {"id": "d", "type": "qd_subsystem", "address": "A/B/D", "parent": "root"},
        {"id": "e", "type": "qd_subsystem", "address": "A/C/E", "parent": "uri"},
        {"id": "f", "type": "m_func", "address": "../../lib/f.tv", "code": "if x\nend"}],
      "relationships": [{"source": "a", "destination": "b"}, {"source": "a", "destination": "c"},
                        {"source": "b", "destination": "d"}, {"source": "c", "destination": "e"}]})";
    scratch_.write("model.json", model);
    const std::vector<std::string> args = {"run",      "model.json",
                                           "--metric", "qdcomp.LayerBreadth",
                                           "--max",    "qdcomp.LayerBreadth=0",
                                           "--metric", "qdcomp.TELVARDecisions",
                                           "--max",    "qdcomp.TELVARDecisions=0",
                                           "--sarif",  "model.sarif"};
    const Outcome outcome = qdtest::runProgram(QD_DASHBOARD_PATH, args, "", scratch_.file(""));
    ASSERT_EQ(outcome.status, 3) << outcome.err;
    const json log = json::parse(readFile(scratch_.file("model.sarif")), nullptr, false);
    ASSERT_FALSE(log.is_discarded());
    EXPECT_EQ(validationFindings(scratch_.file("model.sarif"), "Sarif;Gh", scratch_), "");

    // Each is placed at the model, its file's address kept as text.
    const json& results = log["runs"][0]["results"];
    const struct {
        const char* name;
        const char* unplacedFile;
    } expected[] = {{"a", "../../etc/passwd"},
                    {"b", "/../../root/.ssh/id_rsa"},
                    {"c", "file:///etc/passwd"},
                    {"f", "../../lib/f.tv"}};
    ASSERT_EQ(results.size(), std::size(expected)) << results.dump(2);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const json& location = results[i]["locations"][0];
        EXPECT_EQ(location["logicalLocations"][0]["name"], expected[i].name) << i;
        EXPECT_EQ(location["physicalLocation"]["artifactLocation"],
                  (json {{"uri", "model.json"}, {"uriBaseId", "SRCROOT"}}))
            << i;
        EXPECT_EQ(results[i]["properties"]["unplacedFile"], expected[i].unplacedFile) << i;
    }
    EXPECT_EQ(results[3]["locations"][0]["logicalLocations"][0]["fullyQualifiedName"], "../../lib/f.tv");

    // Outside the working directory, the model is named in its own.
    const std::vector<std::string> outside
        = {"run",     scratch_.file("model.json"),   "--max", "qdcomp.LayerBreadth=0",
           "--sarif", scratch_.file("outside.sarif")};
    ASSERT_EQ(qdtest::runProgram(QD_DASHBOARD_PATH, outside, "", QD_SOURCE_DIR).status, 3);
    const json outsideLog = json::parse(readFile(scratch_.file("outside.sarif")), nullptr, false);
    ASSERT_FALSE(outsideLog.is_discarded());
    EXPECT_EQ(outsideLog["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"],
              (json {{"uri", "model.json"}, {"uriBaseId", "MODELDIR"}}));
    EXPECT_TRUE(outsideLog["runs"][0]["originalUriBaseIds"].contains("MODELDIR"));

    // Read from standard input, the model has no file: results are placed
    // by their artifacts alone.
    const Outcome piped = qdtest::runProgram(QD_DASHBOARD_PATH,
                                             {"run", "-", "--max", "qdcomp.LayerBreadth=0", "--sarif", "piped.sarif"},
                                             model, scratch_.file(""));
    ASSERT_EQ(piped.status, 3) << piped.err;
    const json pipedLog = json::parse(readFile(scratch_.file("piped.sarif")), nullptr, false);
    ASSERT_FALSE(pipedLog.is_discarded());
    for (const json& result : pipedLog["runs"][0]["results"]) {
        EXPECT_FALSE(result["locations"][0].contains("physicalLocation")) << result;
    }
    EXPECT_EQ(validationFindings(scratch_.file("piped.sarif"), "Sarif;Gh", scratch_), "");
}

TEST_F(DashboardSarifTest, AnalysisIdOptionsAreChecked)
{
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--sarif-id", "a/b"}, "--sarif-id needs --sarif"},
        {{"--sarif", scratch_.file("x.sarif"), "--sarif-id-property", "=v"},
         "--sarif-id-property \"=v\": expected K=V"},
        {{"--sarif", scratch_.file("x.sarif"), "--sarif-id-property", "name"},
         "--sarif-id-property \"name\": expected K=V"},
        {{"--sarif", scratch_.file("x.sarif"), "--sarif-id-property", "a=1", "--sarif-id-property", "a=2"},
         "--sarif-id-property \"a\" is given twice"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"run", fixtures + "week-mon.json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome outcome = dashboard(args);
        EXPECT_EQ(outcome.status, 2) << c.error;
        EXPECT_THAT(outcome.err, HasSubstr(c.error));
    }
}

} // namespace
