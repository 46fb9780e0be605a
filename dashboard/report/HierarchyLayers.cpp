/*
 * Reduces the rows of the two hierarchy metrics to one number per node in two vectors indexed by
 * node. Depth comes from a node's position in the row, breadth from the row's value.
 */
#include "dashboard/report/HierarchyLayers.hpp"

#include "dashboard/catalog/MetricCatalog.hpp"

namespace qddash {

HierarchyLayers::HierarchyLayers(const ModelGraph& graph)
    : depth_(graph.getNodeCount(), none), breadth_(graph.getNodeCount(), none)
{
}

void HierarchyLayers::addResult(const MetricHandle& metric, const ResultValue& value,
                                const std::vector<NodeIndex>& artifacts, const std::vector<NodeIndex>& /*forArtifacts*/)
{
    const auto* count = std::get_if<std::uint64_t>(&value);
    if (count == nullptr || artifacts.empty()) {
        return;
    }
    const auto deepen = [this](NodeIndex node, std::uint64_t layer) {
        // `none` is the largest value, so it would never compare as less than a layer and needs
        // its own test.
        if (node < depth_.size() && (depth_[node] == none || depth_[node] < layer)) {
            depth_[node] = layer;
        }
    };
    if (metric.getID() == metricid::layerDepth) {
        // [deepest, root, ..., parent of the deepest]
        for (std::size_t i = 1; i < artifacts.size(); ++i) {
            deepen(artifacts[i], i);
        }
        // The deepest node stands first but belongs at the end: in [d, r, a, b] r, a and b get
        // layers 1, 2 and 3, and d gets 4, the row's size.
        deepen(artifacts[0], artifacts.size());
    } else if (metric.getID() == metricid::layerBreadth && artifacts[0] < breadth_.size()) {
        breadth_[artifacts[0]] = *count;
    }
}

void HierarchyLayers::addError(const MetricHandle& /*metric*/, const std::vector<NodeIndex>& /*forArtifacts*/,
                               const std::string& /*message*/)
{
}

} // namespace qddash
