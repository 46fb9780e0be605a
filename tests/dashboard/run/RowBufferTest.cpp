// The row buffer gives back exactly the rows it took, in their order.
#include "dashboard/run/RowBuffer.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using qddash::NodeIndex;
using qddash::ResultValue;

std::string text(const std::vector<NodeIndex>& indices)
{
    std::string out;
    for (const NodeIndex i : indices) {
        out += std::to_string(i) + " ";
    }
    return out;
}

class Recorder : public qddash::ReportSink {
public:
    void addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override
    {
        std::ostringstream row;
        row << metric << " = ";
        if (const auto* count = std::get_if<std::uint64_t>(&value)) {
            row << *count;
        } else {
            row << "[";
            for (const std::uint64_t v : std::get<std::vector<std::uint64_t>>(value)) {
                row << v << " ";
            }
            row << "]";
        }
        row << " on " << text(artifacts) << "for " << text(forArtifacts);
        rows.push_back(row.str());
    }
    void addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override
    {
        rows.push_back(metric + " raised " + message + " for " + text(forArtifacts));
    }

    std::vector<std::string> rows;
};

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
