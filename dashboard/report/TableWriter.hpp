#pragma once

#include "dashboard/report/ReportWriter.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qddash {

// Aligned columns: metric, value, artifacts. Holds every row, compactly,
// since the columns' widths are known only once the last row is in.
class TableWriter : public ReportWriter {
public:
    using ReportWriter::ReportWriter;

    void addResult(const std::string& metric, const ResultValue& value,
                   const std::vector<NodeIndex>& artifacts) override;
    void finish() override;

private:
    struct Row {
        std::uint32_t metric;
        std::uint32_t valueCount;
        std::uint32_t artifactCount;
        bool scalar;
    };

    std::vector<std::string> metrics_;
    // Deques grow without copying what they hold.
    std::deque<Row> rows_;
    std::deque<std::uint64_t> values_;
    std::deque<NodeIndex> artifacts_;
    std::size_t metricWidth_ = std::string("metric").size();
    std::size_t valueWidth_ = std::string("value").size();
};

} // namespace qddash
