#pragma once

#include "metric/LongestPathFinder.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace metric {

// The chains of one layer depth run, root first, as node numbers of the
// finder laid end to end, and the choice of those to report.
//
// A chain's key is each artifact's address followed by "/". Keys can
// collide: the chains [M, A, x] and [M, "A/x"] share "M/A/x/", and the key
// of a chain can occur inside that of an unrelated one. So whether a chain
// is part of another is decided on the artifacts themselves: a chain is not
// reported when it is the beginning of another chain, or equal to one
// reported before it. Keys only order the chains.
class DepthChains {
public:
    using Node = LongestPathFinder::Node;

    // Room for `count` chains of nodes of `finder`.
    DepthChains(const LongestPathFinder& finder, std::size_t count);

    // The nodes of the chain being built; close() ends it.
    std::vector<Node>& nodes() { return nodes_; }
    // Makes the nodes appended since the last chain a chain, when there are
    // any.
    void close();

    std::uint32_t count() const { return static_cast<std::uint32_t>(begins_.size() - 1); }
    const Node* begin(std::uint32_t chain) const { return nodes_.data() + begins_[chain]; }
    const Node* end(std::uint32_t chain) const { return nodes_.data() + begins_[chain + 1]; }
    std::size_t size(std::uint32_t chain) const { return begins_[chain + 1] - begins_[chain]; }

    // The chains to report, in descending order of their keys; chains with
    // equal keys keep the order in which they were made.
    std::vector<std::uint32_t> reported() const;

    // <0, 0 or >0 as the key of chain `a` is below, equal to or above that of
    // chain `b`, code unit by code unit.
    int compareKeys(std::uint32_t a, std::uint32_t b) const;

private:
    std::u16string_view addressOf(Node node) const { return finder_.addressOf(node); }

    // The chains as the leaves of a tree of nodes, found walking each chain
    // from its deepest node up. Succeeds, filling `out`, when that tree
    // orders them as their keys do: every node has one parent in it, no
    // address holds "/" and no two children of a node share an address.
    bool reportedAsTree(std::vector<std::uint32_t>& out) const;
    std::vector<std::uint32_t> reportedBySorting() const;

    const LongestPathFinder& finder_;
    std::vector<Node> nodes_;
    std::vector<std::size_t> begins_; // where each chain begins, then the end
};

} // namespace metric
