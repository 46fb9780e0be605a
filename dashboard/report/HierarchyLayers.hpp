#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qddash {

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
    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;

    // `none` where no row gives one.
    std::uint64_t getDepth(NodeIndex node) const { return node < depth_.size() ? depth_[node] : none; }
    std::uint64_t getBreadth(NodeIndex node) const { return node < breadth_.size() ? breadth_[node] : none; }

private:
    std::vector<std::uint64_t> depth_;
    std::vector<std::uint64_t> breadth_;
};

} // namespace qddash
