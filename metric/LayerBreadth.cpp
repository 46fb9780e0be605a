#include "metric/LayerBreadth.hpp"

#include "host/alm/Relationship.hpp"
#include "host/metric/data/Uint64Value.hpp"
#include "metric/Hierarchy.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace metric {
namespace {

// A qualifying relationship's destination item, owned by the query.
// Distinct items may still be one child: every item that is not an artifact
// counts as the empty artifact, which the report merges.
struct Child {
    const alm::Item::Impl* key;
    const alm::Item* item;
};

// Removes repeated items from [`begin`, `end`), keeping the first of each,
// and returns the new end. Short lists, the common case, are scanned; long
// ones use a set so that a parent with many children stays linear.
std::vector<Child>::iterator removeRepeats(std::vector<Child>::iterator begin, std::vector<Child>::iterator end)
{
    constexpr std::ptrdiff_t scanned = 16;
    auto out = begin;
    if (end - begin <= scanned) {
        for (auto it = begin; it != end; ++it) {
            if (std::find_if(begin, out, [&](const Child& c) { return c.key == it->key; }) == out) {
                *out++ = *it;
            }
        }
        return out;
    }
    std::unordered_set<const alm::Item::Impl*> seen;
    seen.reserve(static_cast<std::size_t>(end - begin));
    for (auto it = begin; it != end; ++it) {
        if (seen.insert(it->key).second) {
            *out++ = *it;
        }
    }
    return out;
}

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
// then reported in one pass over the artifacts. An empty handle among the
// query's artifacts has no type to test and is reported as an error.
std::vector<data::Result> LayerBreadth::algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                                                  const alm::gdb::QueryResult& queryResult)
{
    const std::vector<alm::Artifact>& artifacts = queryResult.getArtifacts();
    std::unordered_map<const alm::Item::Impl*, std::size_t> index; // by identity
    std::vector<std::size_t> slot(artifacts.size()); // where each artifact's children are gathered
    index.reserve(artifacts.size());
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        if (artifacts[i].isEmpty()) {
            throw std::invalid_argument("qdcomp.LayerBreadth: artifact " + std::to_string(i)
                                        + " of the query is empty");
        }
        slot[i] = index.emplace(artifacts[i].getImpl().get(), index.size()).first->second;
    }

    // The children of each slot, grouped in relationship order.
    std::vector<std::pair<std::size_t, Child>> links;
    links.reserve(queryResult.getRelationships().size());
    for (const alm::Relationship& relationship : queryResult.getRelationships()) {
        const std::uint32_t kind = relationship->getKind();
        if ((kind != 1 && kind != 2) || !relationship->getIsConnected()) {
            continue;
        }
        // Only an artifact of the query is found, so no other source counts.
        const auto it = index.find(relationship->getSourceItem().getImpl().get());
        if (it != index.end()) {
            const alm::Item& child = relationship->getDestinationItem();
            links.emplace_back(it->second, Child {child.getImpl().get(), &child});
        }
    }
    std::vector<std::size_t> first(index.size() + 1, 0);
    for (const auto& link : links) {
        ++first[link.first + 1];
    }
    for (std::size_t s = 0; s < index.size(); ++s) {
        first[s + 1] += first[s];
    }
    std::vector<Child> children(links.size());
    {
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        for (const auto& link : links) {
            children[next[link.first]++] = link.second;
        }
    }
    std::vector<std::size_t> last(index.size()); // one past each slot's distinct children
    for (std::size_t s = 0; s < index.size(); ++s) {
        const auto begin = children.begin() + static_cast<std::ptrdiff_t>(first[s]);
        const auto end = children.begin() + static_cast<std::ptrdiff_t>(first[s + 1]);
        last[s] = static_cast<std::size_t>(removeRepeats(begin, end) - children.begin());
    }

    std::vector<data::Result> results;
    std::vector<alm::Artifact> listed;
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        const alm::Artifact& artifact = artifacts[i];
        if (isReferenceArtifact(artifact)) {
            continue;
        }
        const std::size_t begin = first[slot[i]];
        const std::size_t end = last[slot[i]];
        listed.clear();
        listed.push_back(artifact);
        bool empty = false;
        for (std::size_t c = begin; c < end; ++c) {
            alm::Artifact child = asArtifact(*children[c].item);
            if (!child.isEmpty() || !empty) {
                empty = empty || child.isEmpty();
                listed.push_back(std::move(child));
            }
        }
        data::Result result = resultFactory->createResult(getID(), listed, data::ValueType::Uint64);
        data::Uint64Value(result->getValue())->setValue(static_cast<std::uint64_t>(listed.size() - 1));
        results.push_back(std::move(result));
    }
    resultFactory.reset();
    return results;
}

} // namespace metric
