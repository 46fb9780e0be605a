#include "metric/DepthChains.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

namespace metric {
namespace {

using Node = DepthChains::Node;

constexpr std::uint32_t noChain = std::numeric_limits<std::uint32_t>::max();
constexpr std::u16string_view slash = u"/";

// <0, 0 or >0 as `a` + "/" is below, equal to or above `b` + "/", for
// addresses that hold no "/".
int compareElements(std::u16string_view a, std::u16string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    const int order = std::char_traits<char16_t>::compare(a.data(), b.data(), n);
    if (order != 0 || a.size() == b.size()) {
        return order;
    }
    // The shorter one goes on with its "/".
    return a.size() < b.size() ? (slash[0] < b[n] ? -1 : 1) : (a[n] < slash[0] ? -1 : 1);
}

} // namespace

DepthChains::DepthChains(const LongestPathFinder& finder, std::size_t count) : finder_(finder)
{
    if (count >= noChain) {
        throw std::length_error("LayerDepth: too many leaves");
    }
    begins_.reserve(count + 1);
    begins_.push_back(0);
}

void DepthChains::close()
{
    if (nodes_.size() != begins_.back()) {
        begins_.push_back(nodes_.size());
    }
}

int DepthChains::compareKeys(std::uint32_t a, std::uint32_t b) const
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
            p = addressOf(*x);
            q = addressOf(*y);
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
            p = addressOf(*x);
        }
        if (nextY && !nextX && y != yEnd) {
            q = addressOf(*y);
        }
    }
}

std::vector<std::uint32_t> DepthChains::reported() const
{
    std::vector<std::uint32_t> out;
    if (reportedAsTree(out)) {
        return out;
    }
    return reportedBySorting();
}

bool DepthChains::reportedAsTree(std::vector<std::uint32_t>& out) const
{
    // Keys then compare node by node, each address with its "/", and the
    // key of a chain that another continues sorts below it. So the chains
    // that are nobody's beginning are the leaves of the tree, and visiting
    // every node's children in descending order of their addresses meets
    // them in descending order of their keys.
    //
    // Above an artifact that is not on a cycle every chain goes on the same
    // way, so walking a chain up can stop at the first such artifact another
    // chain passed.
    constexpr Node unseen = LongestPathFinder::noNode;
    constexpr Node top = unseen - 1;
    const std::size_t nodeCount = finder_.getNodeCount();
    std::vector<Node> parent(nodeCount, unseen);
    std::vector<std::uint32_t> endOf(nodeCount, noChain);
    std::vector<Node> tops;
    std::size_t touched = 0;
    for (std::uint32_t chain = 0; chain < count(); ++chain) {
        const Node* const first = begin(chain);
        const Node* n = end(chain) - 1;
        if (endOf[*n] == noChain) {
            endOf[*n] = chain;
        }
        for (;; --n) {
            const Node up = n == first ? top : *(n - 1);
            if (parent[*n] == unseen) {
                if (addressOf(*n).find(slash[0]) != std::u16string_view::npos) {
                    return false;
                }
                parent[*n] = up;
                ++touched;
                if (up == top) {
                    tops.push_back(*n);
                }
            } else if (parent[*n] != up) {
                return false;
            } else if (!finder_.isOnCycle(*n)) {
                break;
            }
            if (n == first) {
                break;
            }
        }
    }

    // The children of each node, in descending order of their addresses.
    std::vector<std::uint32_t> firstChild(nodeCount + 1, 0);
    for (std::size_t node = 0; node < nodeCount; ++node) {
        if (parent[node] < top) {
            ++firstChild[parent[node] + 1];
        }
    }
    std::partial_sum(firstChild.begin(), firstChild.end(), firstChild.begin());
    std::vector<Node> children(touched - tops.size());
    {
        std::vector<std::uint32_t> next(firstChild.begin(), firstChild.end() - 1);
        for (std::size_t node = 0; node < nodeCount; ++node) {
            if (parent[node] < top) {
                children[next[parent[node]]++] = static_cast<Node>(node);
            }
        }
    }
    const auto descending = [this](Node a, Node b) { return compareElements(addressOf(a), addressOf(b)) > 0; };
    const auto sameAddress = [this](Node a, Node b) { return compareElements(addressOf(a), addressOf(b)) == 0; };
    const auto sortRange = [&](Node* first, Node* last) {
        if (last - first > 1) {
            std::sort(first, last, descending);
            if (std::adjacent_find(first, last, sameAddress) != last) {
                return false;
            }
        }
        return true;
    };
    if (!sortRange(tops.data(), tops.data() + tops.size())) {
        return false;
    }
    for (std::size_t node = 0; node < nodeCount; ++node) {
        if (!sortRange(children.data() + firstChild[node], children.data() + firstChild[node + 1])) {
            return false;
        }
    }

    std::vector<std::pair<Node, std::uint32_t>> stack; // a node and its next child
    for (const Node t : tops) {
        stack.emplace_back(t, firstChild[t]);
        while (!stack.empty()) {
            const Node node = stack.back().first;
            const std::uint32_t k = stack.back().second;
            if (firstChild[node] == firstChild[node + 1]) {
                out.push_back(endOf[node]);
                stack.pop_back();
            } else if (k < firstChild[node + 1]) {
                stack.back().second = k + 1;
                stack.emplace_back(children[k], firstChild[children[k]]);
            } else {
                stack.pop_back();
            }
        }
    }
    return true;
}

std::vector<std::uint32_t> DepthChains::reportedBySorting() const
{
    std::vector<std::uint32_t> byKey(count());
    std::iota(byKey.begin(), byKey.end(), 0);
    std::stable_sort(byKey.begin(), byKey.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return compareKeys(a, b) > 0; });

    // Sorted by their nodes, equal chains stand together in the order they
    // were made, followed by the chains they begin, if any.
    std::vector<std::uint32_t> byNodes(count());
    std::iota(byNodes.begin(), byNodes.end(), 0);
    std::stable_sort(byNodes.begin(), byNodes.end(), [this](std::uint32_t a, std::uint32_t b) {
        return std::lexicographical_compare(begin(a), end(a), begin(b), end(b));
    });
    const auto same = [this](std::uint32_t a, std::uint32_t b) {
        return size(a) == size(b) && std::equal(begin(a), end(a), begin(b));
    };
    std::vector<bool> dropped(count(), false);
    for (std::size_t i = 0; i < byNodes.size();) {
        std::size_t k = i + 1;
        while (k < byNodes.size() && same(byNodes[i], byNodes[k])) {
            dropped[byNodes[k++]] = true;
        }
        const std::uint32_t a = byNodes[i];
        if (k < byNodes.size() && size(a) < size(byNodes[k]) && std::equal(begin(a), end(a), begin(byNodes[k]))) {
            dropped[a] = true;
        }
        i = k;
    }
    std::vector<std::uint32_t> out;
    for (const std::uint32_t chain : byKey) {
        if (!dropped[chain]) {
            out.push_back(chain);
        }
    }
    return out;
}

} // namespace metric
