// The row buffer gives back exactly the rows it took, in their order.
#include "dashboard/run/RowBuffer.hpp"

#include "tests/dashboard/run/RowRecorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Recorder = qdtest::RowRecorder;

TEST(RowBuffer, ReplaysEveryRowInItsOrderAndLetsThemGo)
{
    const auto feed = [](qddash::ReportSink& sink) {
        sink.addResult("a", std::uint64_t {7}, {1, 2}, {1});
        // a value past 32 bits, the empty node, no artifacts
        sink.addResult("b", std::uint64_t {0x123456789AULL}, {qddash::ModelGraph::noNode}, {});
        sink.addError("a", {3}, "it failed");
        sink.addResult("a", std::vector<std::uint64_t> {UINT64_MAX, 0, 5}, {}, {4, 5});
        // an empty list and an empty message
        sink.addResult("c", std::vector<std::uint64_t> {}, {6}, {6});
        sink.addError("c", {}, "");
    };
    Recorder direct;
    feed(direct);
    qddash::RowBuffer buffer;
    feed(buffer);
    Recorder replayed;
    buffer.replay(replayed);
    EXPECT_EQ(replayed.rows, direct.rows);
    Recorder again;
    buffer.replay(again);
    EXPECT_TRUE(again.rows.empty());
}

} // namespace
