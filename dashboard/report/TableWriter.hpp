#pragma once

#include "dashboard/report/ReportWriter.hpp"
#include "dashboard/rows/MetricSlots.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qddash {

// Aligned columns: metric, value, for (the artifacts the run was made for),
// artifacts (those the result carries), ids as idListText() writes them. Holds every row, compactly,
// since the columns' widths are known only once the last row is in.
class TableWriter : public ReportWriter {
public:
    using ReportWriter::ReportWriter;

    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void finish() override;

private:
    void writeViolationTable();
    void writeFixedTable();

    struct Row {
        std::uint32_t metric;
        std::uint32_t valueCount;
        std::uint32_t artifactCount;
        std::uint32_t forCount;
        bool scalar;
    };

    MetricSlots slots_;
    // The metrics' ids, by slot.
    std::vector<std::string> metrics_;
    // Deques grow without copying what they hold.
    std::deque<Row> rows_;
    std::deque<std::uint64_t> values_;
    // Each row's artifacts, then those its run was made for.
    std::deque<NodeIndex> artifacts_;
    std::size_t metricWidth_ = std::string("metric").size();
    std::size_t valueWidth_ = std::string("value").size();
    std::size_t forWidth_ = std::string("for").size();
};

} // namespace qddash
