// qd-dashboard's SARIF log of a gated run: valid SARIF 2.1.0 as Microsoft's
// validator checks it (locked in tests/sarif), a rule per metric with its
// documentation, a result per violation at its file and address, with a
// fingerprint that is the same in every run for the same subject, and the
// runs that raised as notifications.

#include "tests/tools/DashboardProcess.hpp"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// The validator's findings on `log` that are errors, one a line; empty when
// it found none.
std::string validationErrors(const std::string& log, const Scratch& scratch)
{
    const std::string findings = scratch.file("findings.sarif");
    const Outcome outcome = qdtest::runProgram(
        "/usr/bin/env", {"node", validator, "validate", log, "--output", findings, "--log", "ForceOverwrite"});
    if (outcome.status != 0) {
        return "the validator failed (scripts/install-deps installs it): " + outcome.out + outcome.err;
    }
    const json report = json::parse(readFile(findings), nullptr, false);
    if (report.is_discarded()) {
        return "the validator wrote no findings: " + outcome.out;
    }
    std::string errors;
    for (const json& finding : report["runs"][0]["results"]) {
        if (finding.value("level", "warning") == "error") {
            errors += finding.dump() + "\n";
        }
    }
    return errors;
}

class DashboardSarifTest : public testing::Test {
protected:
    // A gated run of `day`'s model into the week's store, its SARIF log.
    json gatedRun(const std::string& day, const std::vector<std::string>& more = {}) const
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
        EXPECT_EQ(outcome.status, 3) << outcome.err;
        return json::parse(readFile(scratch_.file(day + ".sarif")), nullptr, false);
    }

    Scratch scratch_;
    std::string store_ = scratch_.file("runs.db");
};

TEST_F(DashboardSarifTest, LogOfAGatedRunIsValidSarif)
{
    gatedRun("mon");
    const json log = gatedRun("tue", {"--baseline", "mon"});
    ASSERT_FALSE(log.is_discarded());
    EXPECT_EQ(validationErrors(scratch_.file("tue.sarif"), scratch_), "");
    // The harness sees an error where there is one: a driver without a name.
    json broken = log;
    broken["runs"][0]["tool"]["driver"].erase("name");
    const std::string brokenPath = scratch_.write("broken.sarif", broken.dump());
    EXPECT_THAT(validationErrors(brokenPath, scratch_), HasSubstr("error"));

    const json& run = log["runs"][0];
    std::vector<std::string> rules;
    for (const json& rule : run["tool"]["driver"]["rules"]) {
        rules.push_back(rule["id"]);
        EXPECT_FALSE(rule["shortDescription"]["text"].get<std::string>().empty()) << rule;
        EXPECT_THAT(rule["help"]["text"].get<std::string>(), HasSubstr("docs/metrics.md#")) << rule;
    }
    EXPECT_EQ(rules,
              (std::vector<std::string> {"qdcomp.TELVARDecisions", "qdcomp.LayerBreadth", "qdcomp.QuadrelGotos"}));
    EXPECT_EQ(run["tool"]["driver"]["rules"][0]["shortDescription"]["text"], "The decisions in TELVAR code.");

    const json& results = run["results"];
    ASSERT_EQ(results.size(), 3U) << results.dump(2);
    const struct {
        const char* level;
        const char* state;
        const char* uri;
        const char* name;
        const char* address;
    } expected[] = {
        {"error", "updated", "", "check", "lib/check.tv"},
        {"note", "unchanged", "models/pump.qdm", "plant", "Pump"},
        {"error", "new", "models/pump.qdm", "safety", "Pump/Safety"},
    };
    for (std::size_t i = 0; i < results.size(); ++i) {
        const json& r = results[i];
        EXPECT_EQ(r["level"], expected[i].level) << i;
        EXPECT_EQ(r["baselineState"], expected[i].state) << i;
        const json& location = r["locations"][0];
        const std::string uri = location["physicalLocation"]["artifactLocation"]["uri"];
        // An artifact without a file is placed at the model, by its path.
        EXPECT_EQ(uri, *expected[i].uri != '\0' ? std::string(expected[i].uri) : "file://" + fixtures + "week-tue.json")
            << i;
        EXPECT_EQ(location["logicalLocations"][0]["name"], expected[i].name) << i;
        EXPECT_EQ(location["logicalLocations"][0]["fullyQualifiedName"], expected[i].address) << i;
        EXPECT_EQ(run["tool"]["driver"]["rules"][r["ruleIndex"].get<std::size_t>()]["id"], r["ruleId"]) << i;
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

TEST_F(DashboardSarifTest, FingerprintsStayWithTheSubjectAcrossRuns)
{
    const json mon = gatedRun("mon");
    const json tue = gatedRun("tue", {"--baseline", "mon"});
    const auto fingerprint = [](const json& log, std::size_t i) {
        return log["runs"][0]["results"][i]["partialFingerprints"]["qdSubject/v1"].get<std::string>();
    };
    // check and plant in both runs; safety only above its limit on tue.
    ASSERT_EQ(mon["runs"][0]["results"].size(), 2U);
    EXPECT_EQ(fingerprint(mon, 0), fingerprint(tue, 0));
    EXPECT_EQ(fingerprint(mon, 1), fingerprint(tue, 1));
    EXPECT_NE(fingerprint(tue, 1), fingerprint(tue, 2));
    EXPECT_NE(fingerprint(tue, 0), fingerprint(tue, 1));
}

} // namespace
