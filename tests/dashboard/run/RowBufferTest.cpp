// The row buffer gives back exactly the rows it took, in their order.
#include "dashboard/sink/RowBuffer.hpp"

#include "tests/dashboard/run/RowRecorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Recorder = qdtest::RowRecorder;

TEST(RowBuffer, ReplaysEveryRowInItsOrderToEachSink)
{
    const qddash::MetricHandle a("a", 0);
    const auto feed = [&a](qddash::ReportSink& sink) {
        sink.addResult(a, std::uint64_t {7}, {1, 2}, {1});
        // a value past 32 bits, the empty node, no artifacts
        sink.addResult(a, std::uint64_t {0x123456789AULL}, {qddash::noNode}, {});
        sink.addError(a, {3}, "it failed");
        sink.addResult(a, std::vector<std::uint64_t> {UINT64_MAX, 0, 5}, {}, {4, 5});
        // an empty list and an empty message
        sink.addResult(a, std::vector<std::uint64_t> {}, {6}, {6});
        sink.addError(a, {}, "");
    };
    Recorder direct;
    feed(direct);
    qddash::RowBuffer buffer(a);
    feed(buffer);
    Recorder replayed;
    buffer.replay(replayed);
    EXPECT_EQ(replayed.rows, direct.rows);
    Recorder again;
    buffer.replay(again);
    EXPECT_EQ(again.rows, direct.rows);
    EXPECT_EQ(buffer.getResultCount(), 4U);
    EXPECT_EQ(buffer.getErrorCount(), 2U);

    // Results or errors alone, each in their order.
    Recorder results;
    buffer.replay(results, qddash::RowBuffer::Rows::Results);
    Recorder errors;
    buffer.replay(errors, qddash::RowBuffer::Rows::Errors);
    std::vector<std::string> parts = results.rows;
    parts.insert(parts.end(), errors.rows.begin(), errors.rows.end());
    std::vector<std::string> expected;
    for (const std::size_t i : {0, 1, 3, 4, 2, 5}) {
        expected.push_back(direct.rows[i]);
    }
    EXPECT_EQ(parts, expected);
}

TEST(RowBuffer, RefusesARowOfAnotherMetric)
{
    const qddash::MetricHandle a("a", 0);
    // Same id, another handle: rows tell metrics apart by their handles.
    const qddash::MetricHandle other("a", 1);
    qddash::RowBuffer buffer(a);
    EXPECT_THROW(buffer.addResult(other, std::uint64_t {1}, {}, {}), std::logic_error);
    EXPECT_THROW(buffer.addError(other, {}, "x"), std::logic_error);
    EXPECT_EQ(buffer.getResultCount() + buffer.getErrorCount(), 0U);
}

} // namespace
