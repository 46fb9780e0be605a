#include "metric/LayerDepth.hpp"

#include "host/metric/data/Uint64Value.hpp"
#include "metric/Hierarchy.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace metric {
namespace {

struct Chain {
    std::vector<alm::Artifact> artifacts; // root first, no reference artifact
    std::u16string key;
};

std::u16string chainKey(const std::vector<alm::Artifact>& chain)
{
    std::size_t length = 0;
    for (const alm::Artifact& artifact : chain) {
        length += artifact->getAddress().size() + 1;
    }
    std::u16string key;
    key.reserve(length);
    for (const alm::Artifact& artifact : chain) {
        key += artifact->getAddress();
        key += u'/';
    }
    return key;
}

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
    std::vector<Chain> chains;
    for (const alm::Item& leaf : queryResult.getLeafItems()) {
        ArtifactPath path = finder.find(asArtifact(leaf));
        if (referenceRoot && !path.empty()) {
            path.pop_back();
        }
        if (path.empty()) {
            continue;
        }
        std::reverse(path.begin(), path.end());
        Chain chain;
        chain.artifacts = std::move(path);
        chain.key = chainKey(chain.artifacts);
        chains.push_back(std::move(chain));
    }

    // Sorted by a view of the key beside the chain, sparing a hop per comparison.
    std::vector<std::pair<std::u16string_view, const Chain*>> sorted;
    sorted.reserve(chains.size());
    for (const Chain& chain : chains) {
        sorted.emplace_back(chain.key, &chain);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    // A chain is compared only with the chain retained last.
    const Chain* retained = nullptr;
    for (const auto& [key, chain] : sorted) {
        if (retained != nullptr && retained->key.find(key) != std::u16string::npos) {
            continue;
        }
        std::vector<alm::Artifact> artifacts;
        artifacts.reserve(chain->artifacts.size());
        artifacts.push_back(chain->artifacts.back());
        artifacts.insert(artifacts.end(), chain->artifacts.begin(), chain->artifacts.end() - 1);
        data::Result result = resultFactory->createResult(getID(), artifacts, data::ValueType::Uint64);
        data::Uint64Value(result->getValue())->setValue(static_cast<std::uint64_t>(chain->artifacts.size()));
        results.push_back(std::move(result));
        retained = chain;
    }
    resultFactory.reset();
    return results;
}

} // namespace metric
