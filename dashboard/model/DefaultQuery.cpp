/*
 * Completes a query in two stages: absent lists of artifacts and relationships become full index
 * lists, then absent roots and leaves are derived from those lists. The order matters, because the
 * second stage reads what the first filled in.
 */
#include "dashboard/model/DefaultQuery.hpp"

#include <vector>

namespace qddash {

void completeQuery(ModelDescription& model, const GivenQueryKeys& given)
{
    QueryDescription& q = model.query;
    if (!given.artifacts) {
        q.artifacts.reserve(model.artifacts.size());
        for (std::size_t i = 0; i < model.artifacts.size(); ++i) {
            q.artifacts.push_back(i);
        }
    }
    if (!given.relationships) {
        q.relationships.reserve(model.relationships.size());
        for (std::size_t i = 0; i < model.relationships.size(); ++i) {
            q.relationships.push_back(i);
        }
    }
    if (given.roots && given.leaves) {
        return;
    }
    // Sized and indexed by position in model.artifacts, not in the query's list, since a NodeRef
    // carries that position.
    std::vector<bool> hasIncoming(model.artifacts.size());
    std::vector<bool> hasOutgoing(model.artifacts.size());
    for (const std::size_t r : q.relationships) {
        const RelationshipDescription& rel = model.relationships[r];
        if (!rel.connected) {
            continue;
        }
        if (rel.destination.kind == NodeRef::Kind::Artifact) {
            hasIncoming[rel.destination.index] = true;
        }
        if (rel.source.kind == NodeRef::Kind::Artifact) {
            hasOutgoing[rel.source.index] = true;
        }
    }
    bool anyInHierarchy = false;
    for (const std::size_t a : q.artifacts) {
        anyInHierarchy = anyInHierarchy || hasIncoming[a] || hasOutgoing[a];
    }
    for (const std::size_t a : q.artifacts) {
        const NodeRef node {NodeRef::Kind::Artifact, a};
        // With a -> b -> c, a has only outgoing and is a root, c has only incoming and is a leaf,
        // and b is neither.
        if (!given.roots && !hasIncoming[a] && (hasOutgoing[a] || !anyInHierarchy)) {
            q.roots.push_back(node);
        }
        if (!given.leaves && !hasOutgoing[a] && (hasIncoming[a] || !anyInHierarchy)) {
            q.leaves.push_back(node);
        }
    }
}

} // namespace qddash
