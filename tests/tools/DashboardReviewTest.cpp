// qd-dashboard in a team's review loop, on SQLite and on PostgreSQL: stores
// of the older schema read and migrated, rows of two runs paired by
// subject, runs named by number, label or position, the gate on what a
// change made worse, the verdicts in the history and pruning.

#include "tests/dashboard/store/TestStores.hpp"
#include "tests/tools/DashboardProcess.hpp"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using qdtest::dashboard;
using qdtest::Engine;
using qdtest::FreshStore;
using qdtest::Outcome;
using qdtest::readFile;
using qdtest::Scratch;
using testing::HasSubstr;

namespace {

const std::string fixtures = QD_SOURCE_DIR "/tests/tools/fixtures/";
const std::string exampleModel = QD_SOURCE_DIR "/examples/plant.json";

json parsed(const Outcome& outcome)
{
    return json::parse(outcome.out, nullptr, false);
}

class DashboardReviewTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        QD_REQUIRE_ENGINE(GetParam());
        fresh_ = std::make_unique<FreshStore>(GetParam());
    }

    const std::string& store() const { return fresh_->target(); }
    bool sqlite() const { return GetParam() == Engine::sqlite; }

    // The store of three runs (mon with a violation and errors, tue, tue
    // with errors) that the program of schema 1 wrote.
    void loadSchemaOne() const
    {
        if (sqlite()) {
            std::filesystem::copy_file(fixtures + "schema1.sqlite", store());
            return;
        }
        // The dump without psql's own commands, which the server does not take.
        std::istringstream dump(readFile(fixtures + "schema1-postgres.sql"));
        std::string sql;
        for (std::string line; std::getline(dump, line);) {
            if (line.empty() || line[0] != '\\') {
                sql += line + "\n";
            }
        }
        fresh_->query(sql);
    }

    std::string schemaVersion() const
    {
        return fresh_->query(sqlite() ? "PRAGMA user_version" : "SELECT version FROM qd_schema");
    }

    Outcome run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "run");
        args.insert(args.end(), {"--store", store()});
        return dashboard(args);
    }

    // `command` on the store with `args`, in JSON.
    Outcome read(const std::string& command, std::vector<std::string> args = {}) const
    {
        args.insert(args.begin(), {command, "--store", store(), "--format", "json"});
        return dashboard(args);
    }

    std::unique_ptr<FreshStore> fresh_;
    Scratch scratch_;
};

TEST_P(DashboardReviewTest, SchemaOneStoreIsReadThenMigratedByTheFirstWriter)
{
    loadSchemaOne();
    const Outcome before = read("history");
    ASSERT_EQ(before.status, 0) << before.err;
    const json old = parsed(before);
    ASSERT_EQ(old["runs"].size(), 3U) << before.out;
    // The verdicts of runs stored without one follow from their rows.
    EXPECT_EQ(old["runs"][0]["status"], 3);
    EXPECT_EQ(old["runs"][0]["failing"], 1);
    EXPECT_EQ(old["runs"][1]["status"], 0);
    EXPECT_EQ(old["runs"][2]["status"], 1);
    // Reading leaves the store as it was.
    EXPECT_EQ(schemaVersion(), "1");

    const Outcome stored = run({exampleModel, "--metric", "qdcomp.TELVAReLOC", "--label", "wed"});
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_THAT(stored.err, HasSubstr("stored as run 4 in"));
    EXPECT_EQ(schemaVersion(), "2");

    const Outcome after = read("history");
    ASSERT_EQ(after.status, 0) << after.err;
    json migrated = parsed(after);
    ASSERT_EQ(migrated["runs"].size(), 4U) << after.out;
    // The old runs read back as they were, verdicts and values.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(migrated["runs"][i], old["runs"][i]);
    }
    json oldValues = json::array();
    for (const json& v : migrated["values"]) {
        if (v["run"] != 4) {
            oldValues.push_back(v);
        }
    }
    EXPECT_EQ(oldValues, old["values"]);

    // Counts are numbers to the database: the largest effective lines is 10,
    // not the 7 that text would give, and the migrated counts are numbers too.
    EXPECT_EQ(fresh_->query("SELECT max(value) FROM qd_results WHERE metric = 'qdcomp.TELVAReLOC'"), "10");
    EXPECT_EQ(fresh_->query("SELECT sum(value) FROM qd_results WHERE run = 1 AND metric = 'qdcomp.LayerBreadth'"), "4");
    EXPECT_EQ(fresh_->query("SELECT value_type FROM qd_violations WHERE run = 1"), "Uint64");
    EXPECT_EQ(fresh_->query("SELECT count(*) FROM qd_results WHERE value_type <> 'Uint64'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Engines, DashboardReviewTest, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const testing::TestParamInfo<Engine>& param) {
                             return param.param == Engine::sqlite ? "SQLite" : "PostgreSQL";
                         });

} // namespace
