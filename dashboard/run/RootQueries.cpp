/*
 * Indexes the model once by node, then answers each root from those indexes. The constructor
 * records where nodes stand in the query and groups children and outgoing relationships by node;
 * below() walks the children from the root and gathers the query's entries for the nodes it
 * reached. The walk's marks are members, so two calls on one object must not overlap.
 */
#include "dashboard/run/RootQueries.hpp"

#include <algorithm>
#include <utility>

namespace qddash {
namespace {

// Lists by node, laid end to end: `start[n]` to `start[n + 1]` in `values`.
template <typename Value>
void groupByNode(std::vector<std::pair<NodeIndex, Value>>& pairs, std::size_t nodeCount,
                 std::vector<std::uint32_t>& start, std::vector<Value>& values)
{
    // Stable, so that values of one node keep the order in which they were added.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    start.assign(nodeCount + 1, 0);
    values.reserve(pairs.size());
    for (const auto& [node, value] : pairs) {
        // Counted one place further on, so that the running sums below turn counts into offsets.
        // With three nodes and pairs for nodes 0, 0 and 2, the counts 0, 2, 0, 1 become 0, 2, 2,
        // 3: node 1 has the empty range from 2 to 2.
        ++start[node + 1];
        values.push_back(value);
    }
    for (std::size_t n = 0; n < nodeCount; ++n) {
        start[n + 1] += start[n];
    }
}

} // namespace

RootQueries::RootQueries(const ModelGraph& graph)
    : artifactPosition_(graph.getNodeCount(), none),
      leafPosition_(graph.getNodeCount(), none),
      reachedIn_(graph.getNodeCount(), 0),
      graph_(graph)
{
    const alm::gdb::QueryResult& query = graph.getQuery();
    for (std::size_t i = 0; i < query.getArtifacts().size(); ++i) {
        const NodeIndex node = graph.findNode(query.getArtifacts()[i]);
        // An artifact listed twice keeps its first position. The test for noNode comes first
        // because the node is used as an index.
        if (node != noNode && artifactPosition_[node] == none) {
            artifactPosition_[node] = static_cast<std::uint32_t>(i);
        }
    }
    for (std::size_t i = 0; i < query.getLeafItems().size(); ++i) {
        const NodeIndex node = graph.findNode(query.getLeafItems()[i]);
        if (node != noNode && leafPosition_[node] == none) {
            leafPosition_[node] = static_cast<std::uint32_t>(i);
        }
    }
    std::vector<std::pair<NodeIndex, NodeIndex>> edges;
    for (const alm::Relationship& r : graph.getRelationships()) {
        const NodeIndex source = graph.findNode(r->getSourceItem());
        const NodeIndex destination = graph.findNode(r->getDestinationItem());
        // Only the destination has to be one of the query's artifacts; a root that is not one can
        // still have children.
        if (r->getIsConnected() && source != noNode && destination != noNode
            && artifactPosition_[destination] != none) {
            edges.emplace_back(source, destination);
        }
    }
    groupByNode(edges, graph.getNodeCount(), childStart_, children_);
    std::vector<std::pair<NodeIndex, std::uint32_t>> sources;
    for (std::size_t i = 0; i < query.getRelationships().size(); ++i) {
        const NodeIndex source = graph.findNode(query.getRelationships()[i]->getSourceItem());
        if (source != noNode) {
            sources.emplace_back(source, static_cast<std::uint32_t>(i));
        }
    }
    groupByNode(sources, graph.getNodeCount(), outgoingStart_, outgoing_);
}

alm::gdb::QueryResult RootQueries::below(const alm::Item& root)
{
    const alm::gdb::QueryResult& query = graph_.getQuery();
    const NodeIndex start = graph_.findNode(root);
    if (start == noNode) {
        return alm::gdb::QueryResult({}, {root}, {}, {});
    }
    // A new number makes all earlier marks stale at once, which spares clearing an entry for every
    // node of the graph.
    ++walk_;
    std::vector<NodeIndex> reached {start};
    reachedIn_[start] = walk_;
    // The list is both the queue and the result, and grows while it is walked, hence the index. A
    // node is marked before it is added, so a cycle or a second parent does not add it again.
    for (std::size_t i = 0; i < reached.size(); ++i) {
        const NodeIndex node = reached[i];
        for (std::uint32_t c = childStart_[node]; c < childStart_[node + 1]; ++c) {
            if (reachedIn_[children_[c]] != walk_) {
                reachedIn_[children_[c]] = walk_;
                reached.push_back(children_[c]);
            }
        }
    }

    std::vector<std::uint32_t> positions;
    const auto inQueryOrder = [&](const std::vector<std::uint32_t>& position) {
        positions.clear();
        for (const NodeIndex node : reached) {
            if (position[node] != none) {
                positions.push_back(position[node]);
            }
        }
        // The walk's order is not the query's: nodes found at positions 7, 2, 5 are given as 2, 5,
        // 7.
        std::sort(positions.begin(), positions.end());
        return positions;
    };
    std::vector<alm::Artifact> artifacts;
    for (const std::uint32_t p : inQueryOrder(artifactPosition_)) {
        artifacts.push_back(query.getArtifacts()[p]);
    }
    std::vector<alm::Item> leaves;
    for (const std::uint32_t p : inQueryOrder(leafPosition_)) {
        leaves.push_back(query.getLeafItems()[p]);
    }
    positions.clear();
    for (const NodeIndex node : reached) {
        // A relationship has one source, so its position comes up once at most; its destination
        // need not have been reached.
        positions.insert(positions.end(), outgoing_.begin() + outgoingStart_[node],
                         outgoing_.begin() + outgoingStart_[node + 1]);
    }
    std::sort(positions.begin(), positions.end());
    std::vector<alm::Relationship> relationships;
    relationships.reserve(positions.size());
    for (const std::uint32_t p : positions) {
        relationships.push_back(query.getRelationships()[p]);
    }
    return alm::gdb::QueryResult(std::move(artifacts), {root}, std::move(leaves), std::move(relationships));
}

} // namespace qddash
