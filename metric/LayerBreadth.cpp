#include "metric/LayerBreadth.hpp"

#include "host/alm/Relationship.hpp"
#include "host/metric/data/Uint64Value.hpp"
#include "metric/Hierarchy.hpp"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace metric {
namespace {

// A parent and one of its children, by identity.
struct Link {
    const alm::Artifact::Impl* parent;
    const alm::Artifact::Impl* child;

    friend bool operator==(const Link& a, const Link& b) { return a.parent == b.parent && a.child == b.child; }
};

struct LinkHash {
    std::size_t operator()(const Link& link) const noexcept
    {
        const std::size_t h = std::hash<const void*> {}(link.parent);
        return h ^ (std::hash<const void*> {}(link.child) + 0x9e3779b97f4a7c15ULL + (h << 6U) + (h >> 2U));
    }
};

} // namespace

LayerBreadth::LayerBreadth()
{
    setAlgorithmID(u"qdcomp.LayerBreadth");
    setVersion(1);
    addSupportedValueDataType(data::ValueType::Uint64);
}

LayerBreadth::~LayerBreadth() = default;

// The children of every artifact are gathered in one pass over the
// relationships, in the order of their first qualifying relationship, and
// then reported in one pass over the artifacts.
std::vector<data::Result> LayerBreadth::algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                                                  const alm::gdb::QueryResult& queryResult)
{
    const std::vector<alm::Artifact>& artifacts = queryResult.getArtifacts();
    std::unordered_map<const alm::Artifact::Impl*, std::size_t> index;
    std::vector<std::size_t> slot(artifacts.size()); // where each artifact's children are gathered
    index.reserve(artifacts.size());
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        if (artifacts[i].isEmpty()) {
            throw std::invalid_argument("qdcomp.LayerBreadth: artifact " + std::to_string(i)
                                        + " of the query is empty");
        }
        slot[i] = index.emplace(artifacts[i].getImpl().get(), index.size()).first->second;
    }

    std::vector<std::vector<alm::Artifact>> children(index.size());
    std::unordered_set<Link, LinkHash> seen;
    for (const alm::Relationship& relationship : queryResult.getRelationships()) {
        const std::uint32_t kind = relationship->getKind();
        if ((kind != 1 && kind != 2) || !relationship->getIsConnected()) {
            continue;
        }
        const alm::Artifact parent = asArtifact(relationship->getSourceItem());
        const auto it = index.find(parent.getImpl().get());
        if (parent.isEmpty() || it == index.end()) {
            continue;
        }
        alm::Artifact child = asArtifact(relationship->getDestinationItem());
        if (seen.insert(Link {parent.getImpl().get(), child.getImpl().get()}).second) {
            children[it->second].push_back(std::move(child));
        }
    }

    std::vector<data::Result> results;
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        const alm::Artifact& artifact = artifacts[i];
        if (isReferenceArtifact(artifact)) {
            continue;
        }
        const std::vector<alm::Artifact>& own = children[slot[i]];
        std::vector<alm::Artifact> listed;
        listed.reserve(own.size() + 1);
        listed.push_back(artifact);
        listed.insert(listed.end(), own.begin(), own.end());
        data::Result result = resultFactory->createResult(getID(), listed, data::ValueType::Uint64);
        data::Uint64Value(result->getValue())->setValue(static_cast<std::uint64_t>(own.size()));
        results.push_back(std::move(result));
    }
    resultFactory.reset();
    return results;
}

} // namespace metric
