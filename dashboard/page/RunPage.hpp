#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/page/ValueDistribution.hpp"
#include "dashboard/report/HierarchyLayers.hpp"
#include "dashboard/report/ReportWriter.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qddash {

// The dashboard page of one run: a summary (counts, and per metric its
// range and distribution), then the detail: every result, the errors, the
// model's hierarchy with each node's layer depth and breadth. The rows are
// kept, compactly, until finish() writes the page, when `layers` is
// complete.
//
// The detail's long lists are 32-bit words (writePageWords). Results are
// one list: for each row its metric, its value (or `bigValue`, and the value
// under the row's number in "bigValues"), the count and node indices of its
// artifacts, then those of its `for` (or `sameAsArtifacts`). Ids and
// addresses are each one text with the end of each in a list of offsets.
class RunPage : public ReportWriter {
public:
    static constexpr std::uint32_t bigValue = UINT32_MAX;
    static constexpr std::uint32_t sameAsArtifacts = UINT32_MAX - 1;

    // `title` names the run on the page (the model file).
    RunPage(std::ostream& out, const ModelGraph& graph, const HierarchyLayers& layers, std::string title);

    void addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;
    void finish() override;

private:
    struct MetricRows {
        std::string name;
        std::size_t results = 0;
        std::size_t errors = 0;
        // Results whose value is a list, not in the distribution.
        std::size_t lists = 0;
        ValueDistribution values;
    };

    // The metric's index on the page, added when new.
    std::uint32_t metricIndex(const std::string& metric);
    void writeSummary();
    void writeResults();
    void writeNodes();
    void writeHierarchy();
    void writeNodeList(const std::vector<NodeIndex>& nodes);

    const HierarchyLayers& layers_;
    std::string title_;
    std::map<std::string, std::uint32_t> metricIndex_;
    std::vector<MetricRows> metrics_;
    std::vector<std::uint32_t> rows_;
    std::vector<std::pair<std::size_t, ResultValue>> bigValues_;
    std::size_t results_ = 0;
};

} // namespace qddash
