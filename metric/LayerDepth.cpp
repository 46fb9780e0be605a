#include "metric/LayerDepth.hpp"

#include "host/metric/data/Uint64Value.hpp"
#include "metric/Hierarchy.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace metric {
namespace {

using Nodes = std::vector<std::uint32_t>;

// The chains of one run, root first, as node numbers of the finder laid end to
// end; a chain's key (each artifact's address followed by "/") is compared
// without being joined, and joined only for the containment test.
class Chains {
public:
    // Room for `count` chains.
    Chains(const LongestPathFinder& finder, std::size_t count) : finder_(finder)
    {
        if (count >= std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("LayerDepth: too many leaves");
        }
        begins_.reserve(count + 1);
        begins_.push_back(0);
    }

    // Makes the nodes appended to nodes() since the last chain a chain, when
    // there are any.
    void close()
    {
        if (nodes_.size() != begins_.back()) {
            begins_.push_back(nodes_.size());
        }
    }

    // Drops the spare capacity of the growth, once every chain is in.
    void shrink() { nodes_.shrink_to_fit(); }

    Nodes& nodes() { return nodes_; }
    std::uint32_t count() const { return static_cast<std::uint32_t>(begins_.size() - 1); }
    const std::uint32_t* begin(std::uint32_t chain) const { return nodes_.data() + begins_[chain]; }
    const std::uint32_t* end(std::uint32_t chain) const { return nodes_.data() + begins_[chain + 1]; }
    std::size_t size(std::uint32_t chain) const { return begins_[chain + 1] - begins_[chain]; }
    const alm::Artifact& artifactOf(std::uint32_t node) const { return finder_.artifactOf(node); }

    // <0, 0 or >0 as the key of chain `a` is below, equal to or above that of
    // chain `b`, code unit by code unit.
    int compare(std::uint32_t a, std::uint32_t b) const
    {
        const std::uint32_t* x = begin(a);
        const std::uint32_t* const xEnd = end(a);
        const std::uint32_t* y = begin(b);
        const std::uint32_t* const yEnd = end(b);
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

    std::size_t keyLength(std::uint32_t chain) const
    {
        std::size_t length = 0;
        for (const std::uint32_t* n = begin(chain); n != end(chain); ++n) {
            length += addressOf(*n).size() + 1;
        }
        return length;
    }

    void joinKey(std::uint32_t chain, std::u16string& key) const
    {
        key.clear();
        key.reserve(keyLength(chain));
        for (const std::uint32_t* n = begin(chain); n != end(chain); ++n) {
            key += addressOf(*n);
            key += u'/';
        }
    }

private:
    static constexpr std::u16string_view slash = u"/";

    // Every node of a chain is a real artifact.
    std::u16string_view addressOf(std::uint32_t node) const { return artifactOf(node).getImpl()->getAddress(); }

    const LongestPathFinder& finder_;
    Nodes nodes_;
    std::vector<std::size_t> begins_; // where each chain begins, then the end
};

} // namespace

LayerDepth::LayerDepth()
{
    setAlgorithmID(u"qdcomp.LayerDepth");
    setVersion(1);
    addSupportedValueDataType(data::ValueType::Uint64);
}

LayerDepth::~LayerDepth() = default;

// A query without root items, or whose first root item is not an artifact,
// has no root to count from: it gives no results. A leaf from which no path
// reaches the root (it lies under another root item, or is not an artifact)
// is not part of this hierarchy and gives no chain, and neither does a path
// made only of reference artifacts, which has no layer to count.
std::vector<data::Result> LayerDepth::algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                                                const alm::gdb::QueryResult& queryResult)
{
    std::vector<data::Result> results;
    const std::vector<alm::Item>& rootItems = queryResult.getRootItems();
    if (rootItems.empty()) {
        return results;
    }
    const alm::Artifact root = asArtifact(rootItems.front());
    if (root.isEmpty()) {
        return results;
    }

    // A path holds no reference artifact but possibly the root, its last one.
    const bool referenceRoot = isReferenceArtifact(root);
    LongestPathFinder finder(root, queryResult.getArtifacts());
    const std::vector<alm::Item>& leaves = queryResult.getLeafItems();
    Chains chains(finder, leaves.size());
    Nodes& nodes = chains.nodes();
    for (const alm::Item& leaf : leaves) {
        const std::size_t begin = nodes.size();
        finder.findNodes(asArtifact(leaf), nodes);
        if (referenceRoot && nodes.size() > begin) {
            nodes.pop_back();
        }
        std::reverse(nodes.begin() + static_cast<std::ptrdiff_t>(begin), nodes.end());
        chains.close();
    }
    chains.shrink();

    std::vector<std::uint32_t> order(chains.count());
    for (std::uint32_t c = 0; c < chains.count(); ++c) {
        order[c] = c;
    }
    std::sort(order.begin(), order.end(),
              [&chains](std::uint32_t a, std::uint32_t b) { return chains.compare(a, b) > 0; });

    // A chain is compared only with the chain retained last. A key longer
    // than the retained one cannot occur in it.
    std::size_t retainedCount = 0;
    {
        std::u16string retainedKey;
        std::u16string key;
        for (const std::uint32_t chain : order) {
            const bool joined = retainedCount > 0 && chains.keyLength(chain) <= retainedKey.size();
            if (joined) {
                chains.joinKey(chain, key);
                if (retainedKey.find(key) != std::u16string::npos) {
                    continue;
                }
                retainedKey.swap(key);
            } else {
                chains.joinKey(chain, retainedKey);
            }
            order[retainedCount++] = chain;
        }
    }
    order.resize(retainedCount);

    results.reserve(retainedCount);
    std::vector<alm::Artifact> artifacts;
    for (const std::uint32_t chain : order) {
        artifacts.clear();
        artifacts.push_back(chains.artifactOf(*(chains.end(chain) - 1)));
        for (const std::uint32_t* n = chains.begin(chain); n != chains.end(chain) - 1; ++n) {
            artifacts.push_back(chains.artifactOf(*n));
        }
        data::Result result = resultFactory->createResult(getID(), artifacts, data::ValueType::Uint64);
        data::Uint64Value(result->getValue())->setValue(static_cast<std::uint64_t>(chains.size(chain)));
        results.push_back(std::move(result));
    }
    resultFactory.reset();
    return results;
}

} // namespace metric
