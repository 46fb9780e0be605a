#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "host/alm/Item.hpp"
#include "host/alm/gdb/QueryResult.hpp"

#include <cstdint>
#include <vector>

namespace qddash {

// The model's query cut down to one of its roots, for the graph metrics that
// measure below the first root alone, so that each root gets a run of its
// own. The part below a root is what layer depth can reach from it: the
// query's artifacts reached downwards along the database's connected
// relationships, passing only through the query's artifacts. The work for one
// root grows with that part, not with the whole query.
class RootQueries {
public:
    explicit RootQueries(const ModelGraph& graph);

    // The query with `root` as its only root; its artifacts, leaves and
    // relationships are the query's own that lie below `root` (those whose
    // source does, for relationships), each in the query's order.
    alm::gdb::QueryResult below(const alm::Item& root);

private:
    static constexpr std::uint32_t none = UINT32_MAX;

    // Where each node stands in the query's lists, or none.
    std::vector<std::uint32_t> artifactPosition_;
    std::vector<std::uint32_t> leafPosition_;
    // Per node, its children among the query's artifacts and the positions
    // of the query's relationships it is the source of: offsets into the
    // lists that follow, node by node.
    std::vector<std::uint32_t> childStart_;
    std::vector<NodeIndex> children_;
    std::vector<std::uint32_t> outgoingStart_;
    std::vector<std::uint32_t> outgoing_;
    // The walk of the last call marked every node it reached with its number.
    std::vector<std::uint32_t> reachedIn_;
    std::uint32_t walk_ = 0;
    const ModelGraph& graph_;
};

} // namespace qddash
