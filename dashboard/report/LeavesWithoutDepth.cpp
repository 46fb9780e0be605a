/*
 * Marks every node that stands in a layer depth row, then lets find() work out which of the
 * query's leaves remain unmeasured. find() first collects the leaves in no row, then walks down
 * from the rows' nodes and drops the artifacts it reaches. It reads what the rows have left in
 * inRow_ and failed_, so it is to be called after the last of them.
 */
#include "dashboard/report/LeavesWithoutDepth.hpp"

#include "dashboard/catalog/MetricCatalog.hpp"
#include "dashboard/sink/RowBuffer.hpp"
#include "host/alm/Artifact.hpp"

#include <utility>

namespace qddash {

LeavesWithoutDepth::LeavesWithoutDepth(const ModelGraph& graph) : graph_(graph), inRow_(graph.getNodeCount(), false)
{
}

void LeavesWithoutDepth::addResult(const MetricHandle& metric, const ResultValue& /*value*/,
                                   const std::vector<NodeIndex>& artifacts,
                                   const std::vector<NodeIndex>& /*forArtifacts*/)
{
    if (metric.getID() != metricid::layerDepth) {
        return;
    }
    for (const NodeIndex node : artifacts) {
        if (node < inRow_.size()) {
            inRow_[node] = true;
        }
    }
}

void LeavesWithoutDepth::addError(const MetricHandle& metric, const std::vector<NodeIndex>& /*forArtifacts*/,
                                  const std::string& /*message*/)
{
    failed_ = failed_ || metric.getID() == metricid::layerDepth;
}

void LeavesWithoutDepth::takeRows(const RowBuffer& rows)
{
    // The metric belongs to the whole buffer, so one test spares replaying rows that addResult()
    // would ignore one by one.
    if (rows.getMetric().getID() == metricid::layerDepth) {
        rows.replay(*this);
    }
}

std::vector<NodeIndex> LeavesWithoutDepth::find() const
{
    std::vector<NodeIndex> missing;
    if (failed_) {
        return missing;
    }
    const std::size_t nodeCount = graph_.getNodeCount();
    std::vector<bool> seen(nodeCount, false);
    for (const alm::Item& leaf : graph_.getQuery().getLeafItems()) {
        const NodeIndex node = graph_.findNode(leaf);
        // The bound has to come first, as an index outside the graph must not reach the vectors.
        // `seen` keeps a leaf listed twice by the query from being reported twice.
        if (node < nodeCount && !inRow_[node] && !seen[node]) {
            seen[node] = true;
            missing.push_back(node);
        }
    }
    if (missing.empty()) {
        return missing;
    }
    // What hangs below a row, walking down the connected relationships that
    // the metric walks up: from an artifact of the query to its children.
    std::vector<bool> inQuery(nodeCount, false);
    for (const std::size_t index : graph_.getQueryArtifacts()) {
        inQuery[index] = true;
    }
    std::vector<std::vector<NodeIndex>> children(nodeCount);
    for (const alm::Relationship& relationship : graph_.getRelationships()) {
        const NodeIndex source = graph_.findNode(relationship->getSourceItem());
        const NodeIndex destination = graph_.findNode(relationship->getDestinationItem());
        if (relationship->getIsConnected() && source < nodeCount && inQuery[source] && destination < nodeCount) {
            children[source].push_back(destination);
        }
    }
    // Starting from the rows' own nodes, each node enters the work list at most once, so cycles in
    // the relationships cannot keep the walk running.
    std::vector<bool> below(inRow_);
    std::vector<NodeIndex> work;
    for (NodeIndex node = 0; node < nodeCount; ++node) {
        if (inRow_[node]) {
            work.push_back(node);
        }
    }
    while (!work.empty()) {
        const NodeIndex node = work.back();
        work.pop_back();
        if (!inQuery[node] && !inRow_[node]) {
            continue; // the walk up passes only through the query's artifacts
        }
        for (const NodeIndex child : children[node]) {
            if (!below[child]) {
                below[child] = true;
                work.push_back(child);
            }
        }
    }
    std::vector<NodeIndex> out;
    for (const NodeIndex node : missing) {
        // An item that is not an artifact is never measured.
        const bool artifact = node < graph_.getArtifacts().size();
        if (!artifact || !below[node]) {
            out.push_back(node);
        }
    }
    return out;
}

} // namespace qddash
