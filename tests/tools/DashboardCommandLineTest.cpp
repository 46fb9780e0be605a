// qd-dashboard as a user meets it: how rows are traced back to their runs,
// how the command line is read, and what a plain model gives.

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
using qdtest::Scratch;

namespace {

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
    // Ids with a blank, a percent sign, one that reads "null", beside an item
    // (the empty artifact, null) among the root's children.
    const Scratch scratch;
    const std::string model = scratch.write("ids.json", R"({
        "artifacts": [{"id": "null", "type": "qd_model", "address": "M"},
                      {"id": "a b", "type": "qd_subsystem", "address": "M/A"},
                      {"id": "50%", "type": "qd_subsystem", "address": "M/B"},
                      {"id": "x,\"y\"", "type": "qd_subsystem", "address": "M/C"}],
        "items": [{"id": "i"}],
        "relationships": [{"source": "null", "destination": "a b"}, {"source": "null", "destination": "50%"},
                          {"source": "null", "destination": "i"}, {"source": "a b", "destination": "x,\"y\""}],
        "query": {"roots": ["null"], "artifacts": ["null", "a b", "50%", "x,\"y\""]}})");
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
}

} // namespace
