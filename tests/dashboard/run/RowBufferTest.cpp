// The row buffer gives back exactly the rows it took, in their order.
#include "dashboard/sink/RowBuffer.hpp"

#include "tests/dashboard/run/RowRecorder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Recorder = qdtest::RowRecorder;

TEST(RowBuffer, ReplaysEveryRowInItsOrderToEachSink)
{
    const qddash::MetricHandle a("a", 0);
    // Feeds the same six rows to whichever sink it is given: results at positions 0, 1, 3 and 4,
    // errors at 2 and 5.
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
    // The expected rows come from a recorder fed directly, so the test doesn't depend on how the
    // recorder words a row.
    feed(direct);
    qddash::RowBuffer buffer(a);
    feed(buffer);
    Recorder replayed;
    buffer.replay(replayed);
    EXPECT_EQ(replayed.rows, direct.rows);
    // A second replay must give the same rows, as replaying doesn't use them up.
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
    // Positions in the feeding order: the four results first, then the two errors, as the two
    // recordings were joined.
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
    // A refused row must leave nothing behind, neither a result nor an error.
    EXPECT_EQ(buffer.getResultCount() + buffer.getErrorCount(), 0U);
}

// Writes a result as one line of its numbers.
class LineText : public qddash::RowText {
public:
    // Appends to the text without clearing it and keeps no state between calls. The value 3 on no
    // artifacts, for node 3, gives "m 3 | | 3"; an empty list of values writes no number at all.
    void appendResult(std::string& text, const qddash::MetricHandle& metric, const qddash::ResultValue& value,
                      const std::vector<qddash::NodeIndex>& artifacts,
                      const std::vector<qddash::NodeIndex>& forArtifacts) const override
    {
        text += metric.getID();
        if (const auto* count = std::get_if<std::uint64_t>(&value)) {
            text += " " + std::to_string(*count);
        } else {
            for (const std::uint64_t v : std::get<std::vector<std::uint64_t>>(value)) {
                text += " " + std::to_string(v);
            }
        }
        for (const auto* nodes : {&artifacts, &forArtifacts}) {
            text += " |";
            for (const qddash::NodeIndex node : *nodes) {
                text += " " + std::to_string(node);
            }
        }
        text += "\n";
    }
};

// Compared as one string, since where the text is cut into pieces may differ with the number of
// threads.
std::string joined(const std::vector<std::string>& pieces)
{
    std::string text;
    for (const std::string& piece : pieces) {
        text += piece;
    }
    return text;
}

TEST(RowBuffer, TextWrittenInSlicesIsTheTextWrittenWhole)
{
    // Enough results for several slices, of rows of every length, with
    // errors among them (the text leaves them out).
    const qddash::MetricHandle m("m", 0);
    qddash::RowBuffer buffer(m);
    for (std::uint32_t i = 0; i < 200000; ++i) {
        // Among the multiples of 9, i % 4 takes each value from 0 to 3 (0, 9, 18 and 27 give 0, 1,
        // 2 and 3), so lists of every such length occur, the empty one too.
        if (i % 9 == 0) {
            buffer.addResult(m, std::vector<std::uint64_t>(i % 4, i), {i, i + 1}, {});
        } else {
            buffer.addResult(m, std::uint64_t {i}, std::vector<qddash::NodeIndex>(i % 3, i), {i});
        }
        if (i % 65536 == 0 || i % 7919 == 0) {
            buffer.addError(m, {i}, "failed");
        }
    }
    const LineText format;
    // The text written on one thread is the reference for the others.
    buffer.writeText(format, 1);
    const std::string whole = joined(*buffer.textBy(format));
    for (const std::size_t threads : {2, 5, 64}) {
        SCOPED_TRACE(threads);
        // Writes again from the same buffer with the same format; text added to the earlier one
        // instead of replacing it would fail the comparison.
        buffer.writeText(format, threads);
        EXPECT_EQ(joined(*buffer.textBy(format)), whole);
    }
    // Each pass of the loop adds one result, and a result ends in one newline. This catches text
    // that is wrong alike for every thread count, such as an empty one or one with the errors in
    // it.
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 200000);
}

} // namespace
