#include "metric/DepthChains.hpp"

#include "metric/Hierarchy.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

namespace metric {
namespace {

using Node = DepthChains::Node;

constexpr Node unseen = LongestPathFinder::noNode;
constexpr Node top = unseen - 1; // the parent of the root in the tree
constexpr std::u16string_view slash = u"/";

// With the first units of its address beside each child, sorting reads the
// addresses themselves only where those are equal.
struct Child {
    std::uint64_t key;
    Node node;
};

// The nodes below `root` depth first, each with its depth; the children of
// node n are children[firstChild[n]] up to children[firstChild[n + 1]].
std::vector<std::pair<Node, std::uint32_t>> depthFirst(Node root, const std::vector<std::uint32_t>& firstChild,
                                                       const std::vector<Child>& children)
{
    std::vector<std::pair<Node, std::uint32_t>> sequence;
    std::vector<std::pair<Node, std::uint32_t>> stack {{root, firstChild[root]}};
    sequence.emplace_back(root, 0);
    while (!stack.empty()) {
        const Node node = stack.back().first;
        const std::uint32_t k = stack.back().second;
        if (k < firstChild[node + 1]) {
            stack.back().second = k + 1;
            const Node child = children[k].node;
            sequence.emplace_back(child, static_cast<std::uint32_t>(stack.size()));
            stack.emplace_back(child, firstChild[child]);
        } else {
            stack.pop_back();
        }
    }
    return sequence;
}

// <0, 0 or >0 as `a` + "/" is below, equal to or above `b` + "/".
int compareElements(std::u16string_view a, std::u16string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    const int order = std::char_traits<char16_t>::compare(a.data(), b.data(), n);
    if (order != 0 || a.size() == b.size()) {
        return order;
    }
    // The shorter one goes on with its "/"; where the longer one has "/"
    // there too, the shorter one is its beginning.
    if (a.size() < b.size()) {
        return b[n] == slash[0] || slash[0] < b[n] ? -1 : 1;
    }
    return a[n] == slash[0] || a[n] > slash[0] ? 1 : -1;
}

// True when `a` + "/" is the beginning of `b` + "/", or equal to it.
bool beginsElement(std::u16string_view a, std::u16string_view b)
{
    return a.size() <= b.size() && b.compare(0, a.size(), a) == 0 && (a.size() == b.size() || b[a.size()] == slash[0]);
}

// Chains laid out root first, end to end.
struct LaidOut {
    explicit LaidOut(const LongestPathFinder& f) : finder(f) { }

    const LongestPathFinder& finder;
    std::vector<Node> nodes;
    std::vector<std::size_t> begins {0}; // where each chain begins, then the end

    std::uint32_t count() const { return static_cast<std::uint32_t>(begins.size() - 1); }
    const Node* begin(std::uint32_t chain) const { return nodes.data() + begins[chain]; }
    const Node* end(std::uint32_t chain) const { return nodes.data() + begins[chain + 1]; }
    std::size_t size(std::uint32_t chain) const { return begins[chain + 1] - begins[chain]; }

    // <0, 0 or >0 as the key of chain `a` is below, equal to or above that
    // of chain `b`, code unit by code unit.
    int compareKeys(std::uint32_t a, std::uint32_t b) const
    {
        const Node* x = begin(a);
        const Node* const xEnd = end(a);
        const Node* y = begin(b);
        const Node* const yEnd = end(b);
        std::u16string_view p;
        std::u16string_view q;
        // The place within the address of *x and *y; the size is the "/" after it.
        std::size_t i = 0;
        std::size_t j = 0;
        for (;;) {
            if (i == 0 && j == 0) {
                // A node both keys hold at the same place gives the same text.
                while (x != xEnd && y != yEnd && *x == *y) {
                    ++x;
                    ++y;
                }
                if (x == xEnd || y == yEnd) {
                    return x == xEnd ? (y == yEnd ? 0 : -1) : 1;
                }
                p = finder.addressOf(*x);
                q = finder.addressOf(*y);
            } else if (x == xEnd || y == yEnd) {
                return x == xEnd ? (y == yEnd ? 0 : -1) : 1;
            }
            const std::u16string_view s = i < p.size() ? p.substr(i) : slash;
            const std::u16string_view t = j < q.size() ? q.substr(j) : slash;
            const std::size_t n = std::min(s.size(), t.size());
            const int order = std::char_traits<char16_t>::compare(s.data(), t.data(), n);
            if (order != 0) {
                return order;
            }
            i += n;
            j += n;
            const bool nextX = i > p.size();
            const bool nextY = j > q.size();
            if (nextX) {
                ++x;
                i = 0;
            }
            if (nextY) {
                ++y;
                j = 0;
            }
            if (nextX && !nextY && x != xEnd) {
                p = finder.addressOf(*x);
            }
            if (nextY && !nextX && y != yEnd) {
                q = finder.addressOf(*y);
            }
        }
    }
};

} // namespace

DepthChains::DepthChains(LongestPathFinder& finder, bool referenceRoot) : finder_(finder), referenceRoot_(referenceRoot)
{
}

void DepthChains::add(const std::vector<alm::Item>& leaves)
{
    // Memory is asked for some leaves ahead: the objects are scattered.
    // The walk up from a leaf reads its node, its parent's node and their
    // places in the tree first.
    constexpr std::size_t ahead = 4;
    const auto prefetchTree = [this](Node node) {
        if (node < parent_.size()) {
            __builtin_prefetch(&parent_[node]);
        }
    };
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (i + 4 * ahead < leaves.size()) {
            __builtin_prefetch(leaves[i + 4 * ahead].getImpl().get());
        }
        if (i + 3 * ahead < leaves.size()) {
            finder_.prefetchKey(leaves[i + 3 * ahead].getImpl().get());
        }
        if (i + 2 * ahead < leaves.size()) {
            const Node next = finder_.findKey(leaves[i + 2 * ahead].getImpl().get());
            if (next != LongestPathFinder::noNode) {
                finder_.prefetch(next);
                prefetchTree(next);
            }
        }
        if (i + ahead < leaves.size()) {
            const Node next = finder_.findKey(leaves[i + ahead].getImpl().get());
            const Node up = next != LongestPathFinder::noNode ? finder_.nextOf(next) : LongestPathFinder::noNode;
            if (up != LongestPathFinder::noNode) {
                finder_.prefetch(up);
                prefetchTree(up);
            }
        }
        add(asArtifact(leaves[i]));
    }
}

void DepthChains::add(const alm::Artifact& leaf)
{
    const Node start = finder_.solve(leaf);
    if (start == LongestPathFinder::noNode) {
        return;
    }
    if (starts_.size() >= top) {
        throw std::length_error("LayerDepth: too many leaves");
    }
    starts_.push_back(start);
    if (tree_) {
        addToTree(start);
    }
}

void DepthChains::addToTree(Node start)
{
    // Above an artifact that is not on a cycle every chain goes on the same
    // way, so the walk up stops at the first such artifact the tree holds.
    if (parent_.size() < finder_.getNodeCount()) {
        parent_.resize(finder_.getNodeCount(), unseen);
    }
    path_.clear();
    finder_.appendPath(start, path_, [this](Node n) { return parent_[n] != unseen && !finder_.isOnCycle(n); });
    const Node root = finder_.getRootNode();
    if (path_.front() == root && referenceRoot_) {
        return; // no layer
    }
    for (std::size_t i = 0; i < path_.size(); ++i) {
        const Node n = path_[i];
        const bool last = i + 1 == path_.size();
        if (last && n != root) {
            break; // already in the tree
        }
        const Node up = last ? top : path_[i + 1];
        if (parent_[n] == unseen) {
            parent_[n] = up;
        } else if (parent_[n] != up) {
            leaveTree();
            return;
        }
    }
}

void DepthChains::leaveTree()
{
    tree_ = false;
    parent_ = {};
}

void DepthChains::report(const Report& report)
{
    if (!tree_ || !reportTree(report)) {
        reportSorted(report);
    }
}

bool DepthChains::reportTree(const Report& report)
{
    const Node root = finder_.getRootNode();
    if (root >= parent_.size() || parent_[root] == unseen) {
        return true; // no chain
    }
    const std::size_t nodeCount = parent_.size();
    std::vector<std::uint32_t> firstChild(nodeCount + 1, 0);
    for (std::size_t node = 0; node < nodeCount; ++node) {
        if (parent_[node] < top) {
            ++firstChild[parent_[node] + 1];
        }
    }
    std::partial_sum(firstChild.begin(), firstChild.end(), firstChild.begin());
    std::vector<Child> children(firstChild.back());
    {
        std::vector<std::uint32_t> next(firstChild.begin(), firstChild.end() - 1);
        for (std::size_t node = 0; node < nodeCount; ++node) {
            if (parent_[node] < top) {
                children[next[parent_[node]]++]
                    = Child {finder_.getAddressKey(static_cast<Node>(node)), static_cast<Node>(node)};
            }
        }
    }
    // Siblings order the chains below them only when each one's address
    // and "/" differ from every other's before either ends: two children
    // with one address, or with addresses A and A/B, would interleave them.
    const auto descending = [this](const Child& a, const Child& b) {
        return a.key != b.key ? a.key > b.key : compareElements(addressOf(a.node), addressOf(b.node)) > 0;
    };
    const auto interleave = [this](const Child& above, const Child& below) {
        // The units of `below` that its key holds must match first.
        std::uint64_t mask = 0;
        for (unsigned shift = 48; shift < 64 && ((below.key >> shift) & 0xFFFFU) != 0; shift -= 16) {
            mask |= std::uint64_t {0xFFFFU} << shift;
        }
        return ((above.key ^ below.key) & mask) == 0 && beginsElement(addressOf(below.node), addressOf(above.node));
    };
    for (std::size_t node = 0; node < nodeCount; ++node) {
        Child* const first = children.data() + firstChild[node];
        Child* const last = children.data() + firstChild[node + 1];
        if (last - first > 1) {
            std::sort(first, last, descending);
            if (std::adjacent_find(first, last, interleave) != last) {
                return false;
            }
        }
    }

    // The artifacts of the nodes depth first are held while their children
    // are visited, memory asked for ahead.
    const std::vector<std::pair<Node, std::uint32_t>> sequence = depthFirst(root, firstChild, children);
    // The artifacts of a result: the leaf, then the nodes above it from the
    // root down, which siblings share.
    const std::uint32_t skipped = referenceRoot_ ? 1 : 0; // the root is no layer
    std::vector<alm::Artifact> artifacts(1);
    constexpr std::size_t ahead = 8;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (i + 3 * ahead < sequence.size()) {
            finder_.prefetch(sequence[i + 3 * ahead].first);
        }
        if (i + 2 * ahead < sequence.size()) {
            __builtin_prefetch(&finder_.artifactOf(sequence[i + 2 * ahead].first));
        }
        if (i + ahead < sequence.size()) {
            __builtin_prefetch(finder_.artifactOf(sequence[i + ahead].first).getImpl().get());
        }
        const auto [node, depth] = sequence[i];
        if (depth < skipped) {
            continue;
        }
        artifacts.resize(depth - skipped + 1);
        if (firstChild[node] == firstChild[node + 1]) {
            artifacts.front() = finder_.artifactOf(node);
            report(artifacts, artifacts.size());
        } else {
            artifacts.push_back(finder_.artifactOf(node));
        }
    }
    return true;
}

void DepthChains::reportSorted(const Report& report)
{
    LaidOut chains(finder_);
    const Node root = finder_.getRootNode();
    for (const Node start : starts_) {
        const std::size_t begin = chains.nodes.size();
        finder_.appendPath(start, chains.nodes, [](Node) { return false; });
        if (referenceRoot_ && chains.nodes.back() == root) {
            chains.nodes.pop_back();
        }
        if (chains.nodes.size() != begin) {
            std::reverse(chains.nodes.begin() + static_cast<std::ptrdiff_t>(begin), chains.nodes.end());
            chains.begins.push_back(chains.nodes.size());
        }
    }
    const std::uint32_t count = chains.count();

    std::vector<std::uint32_t> byKey(count);
    std::iota(byKey.begin(), byKey.end(), 0);
    std::stable_sort(byKey.begin(), byKey.end(),
                     [&chains](std::uint32_t a, std::uint32_t b) { return chains.compareKeys(a, b) > 0; });

    // Sorted by their nodes, equal chains stand together in the order they
    // were made, followed by the chains they begin, if any.
    std::vector<std::uint32_t> byNodes(count);
    std::iota(byNodes.begin(), byNodes.end(), 0);
    std::stable_sort(byNodes.begin(), byNodes.end(), [&chains](std::uint32_t a, std::uint32_t b) {
        return std::lexicographical_compare(chains.begin(a), chains.end(a), chains.begin(b), chains.end(b));
    });
    const auto begins = [&chains](std::uint32_t a, std::uint32_t b) {
        return chains.size(a) <= chains.size(b) && std::equal(chains.begin(a), chains.end(a), chains.begin(b));
    };
    std::vector<bool> dropped(count, false);
    for (std::size_t i = 0; i < byNodes.size();) {
        std::size_t k = i + 1;
        while (k < byNodes.size() && chains.size(byNodes[k]) == chains.size(byNodes[i])
               && begins(byNodes[i], byNodes[k])) {
            dropped[byNodes[k++]] = true;
        }
        if (k < byNodes.size() && begins(byNodes[i], byNodes[k])) {
            dropped[byNodes[i]] = true;
        }
        i = k;
    }

    std::vector<alm::Artifact> artifacts;
    for (const std::uint32_t chain : byKey) {
        if (dropped[chain]) {
            continue;
        }
        artifacts.clear();
        artifacts.push_back(finder_.artifactOf(*(chains.end(chain) - 1)));
        for (const Node* n = chains.begin(chain); n != chains.end(chain) - 1; ++n) {
            artifacts.push_back(finder_.artifactOf(*n));
        }
        report(artifacts, chains.size(chain));
    }
}

} // namespace metric
