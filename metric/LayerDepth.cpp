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
        Cursor x(*this, a);
        Cursor y(*this, b);
        for (;;) {
            // A node both keys hold at the same place gives the same text.
            while (x.atNode() && y.atNode() && x.node() == y.node()) {
                x.skipNode();
                y.skipNode();
            }
            if (x.done() || y.done()) {
                return x.done() ? (y.done() ? 0 : -1) : 1;
            }
            const std::u16string_view p = x.piece();
            const std::u16string_view q = y.piece();
            const std::size_t n = std::min(p.size(), q.size());
            const int order = std::char_traits<char16_t>::compare(p.data(), q.data(), n);
            if (order != 0) {
                return order;
            }
            x.advance(n);
            y.advance(n);
        }
    }

    std::size_t keyLength(std::uint32_t chain) const
    {
        std::size_t length = 0;
        for (const std::uint32_t* n = begin(chain); n != end(chain); ++n) {
            length += artifactOf(*n)->getAddress().size() + 1;
        }
        return length;
    }

    void joinKey(std::uint32_t chain, std::u16string& key) const
    {
        key.clear();
        key.reserve(keyLength(chain));
        for (const std::uint32_t* n = begin(chain); n != end(chain); ++n) {
            key += artifactOf(*n)->getAddress();
            key += u'/';
        }
    }

private:
    // A place in a chain's key: a node, and how far into its address and "/".
    class Cursor {
    public:
        Cursor(const Chains& chains, std::uint32_t chain)
            : chains_(chains), at_(chains.begin(chain)), end_(chains.end(chain))
        {
        }

        bool done() const { return at_ == end_; }
        bool atNode() const { return !done() && offset_ == 0; }
        std::uint32_t node() const { return *at_; }
        void skipNode() { ++at_; }

        // The rest of the current address, or the "/" after it.
        std::u16string_view piece() const
        {
            const std::u16string& address = chains_.artifactOf(*at_)->getAddress();
            if (offset_ < address.size()) {
                return std::u16string_view(address).substr(offset_);
            }
            return slash;
        }

        void advance(std::size_t n)
        {
            offset_ += n;
            if (offset_ > chains_.artifactOf(*at_)->getAddress().size()) {
                ++at_;
                offset_ = 0;
            }
        }

    private:
        static constexpr std::u16string_view slash = u"/";

        const Chains& chains_;
        const std::uint32_t* at_;
        const std::uint32_t* end_;
        std::size_t offset_ = 0;
    };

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
