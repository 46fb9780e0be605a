#pragma once

#include "tools/qd-dashboard/MetricRunner.hpp"
#include "tools/qd-dashboard/ModelGraph.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qddash {

// Writes the rows of the runs in one output format, naming artifacts by
// their ids in `graph` (the empty artifact reads "null"). Formats that can
// write a result as it comes do so; errors are held until finish().
class ReportWriter : public ReportSink {
public:
    ReportWriter(std::ostream& out, const ModelGraph& graph);

    void addError(const std::string& metric, const std::vector<NodeIndex>& artifacts,
                  const std::string& message) override;

    // Writes what is still held; called once, after the last run.
    virtual void finish() = 0;

    std::size_t getErrorCount() const { return errors_.size(); }
    // One line per error: "METRIC [ids]: message".
    void writeErrors(std::ostream& out) const;

protected:
    struct ErrorRow {
        std::string metric;
        std::vector<NodeIndex> artifacts;
        std::string message;
    };

    std::string idsText(const std::vector<NodeIndex>& artifacts, const char* separator) const;

    std::ostream& out_;
    const ModelGraph& graph_;
    std::vector<ErrorRow> errors_;
};

// The writer of `format`: "table" (aligned columns: metric, value,
// artifacts), "json" ({"results": [...], "errors": [...]}, one object) or
// "csv" (metric,value,artifacts with a header line, artifacts separated by
// blanks). Throws std::invalid_argument for another format.
std::unique_ptr<ReportWriter> makeReportWriter(const std::string& format, std::ostream& out, const ModelGraph& graph);

// The layer depth and breadth of each node, gathered from the results of
// the two hierarchy metrics for the picture. A node's depth is its layer on
// the reported chains, counted from the root as 1; a node reached along
// chains of different lengths has the deepest layer it stands in.
class HierarchyLayers : public ReportSink {
public:
    static constexpr std::uint64_t none = UINT64_MAX;

    explicit HierarchyLayers(const ModelGraph& graph);

    // Takes the rows of "qdcomp.LayerDepth" and "qdcomp.LayerBreadth" and
    // ignores the others.
    void addResult(const std::string& metric, const ResultValue& value,
                   const std::vector<NodeIndex>& artifacts) override;
    void addError(const std::string& metric, const std::vector<NodeIndex>& artifacts,
                  const std::string& message) override;

    static bool isHierarchyMetric(const std::string& metric);

    // `none` where no row gives one.
    std::uint64_t getDepth(NodeIndex node) const { return node < depth_.size() ? depth_[node] : none; }
    std::uint64_t getBreadth(NodeIndex node) const { return node < breadth_.size() ? breadth_[node] : none; }

private:
    std::vector<std::uint64_t> depth_;
    std::vector<std::uint64_t> breadth_;
};

// The query's hierarchy as a Graphviz digraph: a node for each artifact and
// item of the query, labelled with its id, type and address and with the
// layer depth and breadth `layers` gives it; an edge for each relationship
// of the query.
void writeDot(std::ostream& out, const ModelGraph& graph, const HierarchyLayers& layers);

} // namespace qddash
