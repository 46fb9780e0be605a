// The chart's bars: one per value while they are few, else equal ranges
// from the least value to the greatest that cover every value once.

#include "dashboard/page/ValueDistribution.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <vector>

namespace {

using nlohmann::json;
using qddash::ValueDistribution;

json written(const std::vector<std::uint64_t>& values, std::optional<std::uint64_t> limit = std::nullopt)
{
    ValueDistribution d;
    for (const std::uint64_t v : values) {
        d.add(v);
    }
    std::ostringstream out;
    d.write(out, limit);
    return json::parse(out.str());
}

TEST(ValueDistribution, OneBarPerValueWhileTheyAreFew)
{
    EXPECT_EQ(written({}), json::parse(R"({"min": null, "max": null, "bars": []})"));
    EXPECT_EQ(written({3, 0, 3, 10}),
              json::parse(R"({"min": 0, "max": 10, "bars": [[0, 0, 1], [3, 3, 2], [10, 10, 1]]})"));
}

TEST(ValueDistribution, ManyValuesShareEqualRangesEmptyOnesIncluded)
{
    std::vector<std::uint64_t> values;
    for (std::uint64_t v = 0; v < 100; ++v) {
        values.push_back(v < 50 ? v : 1000);
    }
    const json d = written(values);
    const json& bars = d["bars"];
    ASSERT_LE(bars.size(), ValueDistribution::maxBars);
    EXPECT_EQ(bars.front()[0], 0);
    EXPECT_EQ(bars.back()[1], 1000);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        total += bars[i][2].get<std::uint64_t>();
        if (i > 0) {
            EXPECT_EQ(bars[i][0].get<std::uint64_t>(), bars[i - 1][1].get<std::uint64_t>() + 1) << i;
        }
    }
    EXPECT_EQ(total, 100U);
    EXPECT_EQ(bars.back()[2], 50);
}

TEST(ValueDistribution, NoRangeHoldsValuesOnBothSidesOfTheLimit)
{
    // 0 to 99 in ranges of 5: the limit 42 splits 40-44 into 40-42 and 43-44.
    std::vector<std::uint64_t> values;
    for (std::uint64_t v = 0; v < 100; ++v) {
        values.push_back(v);
    }
    const json bars = written(values, 42)["bars"];
    ASSERT_EQ(bars.size(), 21U);
    EXPECT_EQ(bars[8], json::parse("[40, 42, 3]"));
    EXPECT_EQ(bars[9], json::parse("[43, 44, 2]"));
    EXPECT_EQ(bars[10], json::parse("[45, 49, 5]"));
    // A limit at a range's end, or beyond the values, splits nothing.
    EXPECT_EQ(written(values, 44)["bars"].size(), 20U);
    EXPECT_EQ(written(values, 500)["bars"].size(), 20U);
    // Values few enough for a bar each need no split.
    EXPECT_EQ(written({1, 5, 9}, 4)["bars"], json::parse("[[1, 1, 1], [5, 5, 1], [9, 9, 1]]"));
}

TEST(ValueDistribution, TheWholeRangeOfCountsDoesNotOverflow)
{
    std::vector<std::uint64_t> values;
    for (std::uint64_t i = 0; i < 30; ++i) {
        values.push_back(i * (UINT64_MAX / 29));
    }
    const json d = written(values);
    EXPECT_EQ(d["min"], 0);
    // Beyond 2^53 the page gets the digits as text.
    EXPECT_EQ(d["max"], std::to_string(UINT64_MAX / 29 * 29));
    EXPECT_EQ(d["bars"].size(), ValueDistribution::maxBars);
    EXPECT_EQ(d["bars"].back()[1], d["max"]);
}

} // namespace
