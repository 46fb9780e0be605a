#include "metric/LayerDepth.hpp"

#include "host/metric/data/Uint64Value.hpp"
#include "metric/DepthChains.hpp"
#include "metric/Hierarchy.hpp"
#include "metric/LongestPathFinder.hpp"

#include <cstdint>
#include <utility>

namespace metric {

LayerDepth::LayerDepth()
{
    setAlgorithmID(u"qdcomp.LayerDepth");
    setVersion(1);
    addSupportedValueDataType(data::ValueType::Uint64);
}

LayerDepth::~LayerDepth() = default;

// A query without root items, or whose first root item is not an artifact,
// has no root to count from: it gives no results. A leaf from which no path
// reaches the root is not part of the hierarchy below that root and gives no
// chain: it lies under another root item, or is not an artifact, or every
// way up from it ends at an artifact without parents in the query or in a
// cycle of references that leads nowhere else. Neither does a path made only
// of reference artifacts, which has no layer to count. The host can tell
// such leaves: they are the ones that are not the deepest artifact of any
// result, nor a reference whose path is part of a result.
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
    DepthChains chains(finder, referenceRoot);
    chains.add(queryResult.getLeafItems());
    chains.report([&](const std::vector<alm::Artifact>& artifacts, std::uint64_t layers) {
        data::Result result = resultFactory->createResult(getID(), artifacts, data::ValueType::Uint64);
        data::Uint64Value(result->getValue())->setValue(layers);
        results.push_back(std::move(result));
    });
    resultFactory.reset();
    return results;
}

} // namespace metric
