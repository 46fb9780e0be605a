#pragma once

#include "metric/LongestPathFinder.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace metric {

// The chains of one layer depth run, from the root down to each leaf, and
// the choice of those to report.
//
// A chain's key is each artifact's address followed by "/". Keys can
// collide: the chains [M, A, x] and [M, "A/x"] share "M/A/x/", and the key
// of a chain can occur inside that of an unrelated one. So whether a chain
// is part of another is decided on the artifacts themselves: a chain is not
// reported when it is the beginning of another chain, or equal to one made
// before it. Keys only order the chains, descending; chains with equal keys
// keep the order in which they were made.
//
// Mostly the chains form a tree below the root, in which every artifact is
// reached along one chain, and then keys compare artifact by artifact: the
// chains to report are the tree's leaves, met in key order by visiting
// children in descending order of their addresses, and each chain is walked
// only as far as the tree does not hold it yet. Where that does not hold
// (a chain through a cycle that came in another way, two children with one
// address, or with addresses A and A/B) the chains are laid out in full and
// sorted.
class DepthChains {
public:
    using Node = LongestPathFinder::Node;
    // Takes a reported chain: its artifacts, deepest first and then from the
    // root down, and the number of layers.
    using Report = std::function<void(const std::vector<alm::Artifact>& artifacts, std::uint64_t layers)>;

    // A reference root is walked through but is no layer of the chains.
    DepthChains(LongestPathFinder& finder, bool referenceRoot);

    // The chain of each of `leaves` (seen as artifacts) from which a path
    // reaches the root and that holds an artifact that is not a reference.
    void add(const std::vector<alm::Item>& leaves);

    // Calls `report` for each chain to report, in order.
    void report(const Report& report);

private:
    std::u16string_view addressOf(Node node) const { return finder_.addressOf(node); }

    void add(const alm::Artifact& leaf);
    void addToTree(Node start);
    void leaveTree();
    bool reportTree(const Report& report);
    void reportSorted(const Report& report);

    LongestPathFinder& finder_;
    const bool referenceRoot_;
    std::vector<Node> starts_; // in leaf order
    std::vector<Node> path_;

    // The tree: every node's parent in it, or unseen. A node without
    // children in it is the deepest of a chain.
    bool tree_ = true;
    std::vector<Node> parent_;
};

} // namespace metric
