#include "metric/LayerBreadth.hpp"

#include "host/alm/Relationship.hpp"
#include "host/metric/data/Uint64Value.hpp"
#include "metric/Hierarchy.hpp"
#include "metric/ItemIndex.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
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

// Each slot's distinct children: those of slot `s` are children[first[s]]
// up to children[last[s]], in the order of `links`.
struct Children {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> last;
    std::vector<Child> children;
};

Children groupBySlot(const std::vector<std::pair<std::uint32_t, Child>>& links, std::size_t slots)
{
    Children grouped;
    std::vector<std::uint32_t>& first = grouped.first;
    first.assign(slots + 1, 0);
    for (const auto& link : links) {
        ++first[link.first + 1];
    }
    for (std::size_t s = 0; s < slots; ++s) {
        first[s + 1] += first[s];
    }
    std::vector<Child>& children = grouped.children;
    children.resize(links.size());
    {
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (const auto& link : links) {
            children[next[link.first]++] = link.second;
        }
    }
    grouped.last.resize(slots);
    for (std::size_t s = 0; s < slots; ++s) {
        const auto begin = children.begin() + static_cast<std::ptrdiff_t>(first[s]);
        const auto end = children.begin() + static_cast<std::ptrdiff_t>(first[s + 1]);
        grouped.last[s] = static_cast<std::uint32_t>(removeRepeats(begin, end) - children.begin());
    }
    return grouped;
}

// Memory is asked for some iterations ahead: these loops wait mostly on
// scattered objects.
constexpr std::size_t ahead = 16;

// Enters each artifact of the query into `index`; the slot where each one's
// children are gathered.
std::vector<std::uint32_t> indexArtifacts(const std::vector<alm::Artifact>& artifacts, ItemIndex& index)
{
    std::vector<std::uint32_t> slot(artifacts.size());
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        if (i + ahead < artifacts.size() && !artifacts[i + ahead].isEmpty()) {
            index.prefetch(artifacts[i + ahead].getImpl().get());
        }
        if (artifacts[i].isEmpty()) {
            throw std::invalid_argument("qdcomp.LayerBreadth: artifact " + std::to_string(i)
                                        + " of the query is empty");
        }
        slot[i] = index.insert(artifacts[i].getImpl().get(), static_cast<std::uint32_t>(index.size()));
    }
    return slot;
}

// The children of each slot of `index`, grouped in relationship order.
Children gatherChildren(const std::vector<alm::Relationship>& relationships, const ItemIndex& index)
{
    std::vector<std::pair<std::uint32_t, Child>> links;
    links.reserve(relationships.size());
    for (std::size_t r = 0; r < relationships.size(); ++r) {
        if (r + 2 * ahead < relationships.size()) {
            __builtin_prefetch(relationships[r + 2 * ahead].getImpl().get());
        }
        if (r + ahead < relationships.size()) {
            index.prefetch(relationships[r + ahead].getImpl()->getSourceItem().getImpl().get());
        }
        const alm::Relationship::Impl& relationship = *relationships[r].getImpl();
        const std::uint32_t kind = relationship.getKind();
        if ((kind != 1 && kind != 2) || !relationship.getIsConnected()) {
            continue;
        }
        // Only an artifact of the query is found, so no other source counts.
        const std::uint32_t parent = index.find(relationship.getSourceItem().getImpl().get());
        if (parent != ItemIndex::none) {
            const alm::Item& child = relationship.getDestinationItem();
            links.emplace_back(parent, Child {child.getImpl().get(), &child});
        }
    }
    return groupBySlot(links, index.size());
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
    if (artifacts.size() >= ItemIndex::none) {
        throw std::length_error("qdcomp.LayerBreadth: too many artifacts");
    }
    ItemIndex index(artifacts.size()); // by identity
    const std::vector<std::uint32_t> slot = indexArtifacts(artifacts, index);
    const Children grouped = gatherChildren(queryResult.getRelationships(), index);
    const std::vector<std::uint32_t>& first = grouped.first;
    const std::vector<std::uint32_t>& last = grouped.last;
    const std::vector<Child>& children = grouped.children;

    std::vector<data::Result> results;
    results.reserve(artifacts.size());
    std::vector<alm::Artifact> listed;
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        if (i + 2 * ahead < artifacts.size()) {
            __builtin_prefetch(artifacts[i + 2 * ahead].getImpl().get());
            const std::uint32_t c = first[slot[i + 2 * ahead]];
            if (c < last[slot[i + 2 * ahead]]) {
                __builtin_prefetch(children[c].item);
            }
        }
        if (i + ahead < artifacts.size()) {
            const std::uint32_t c = first[slot[i + ahead]];
            if (c < last[slot[i + ahead]]) {
                __builtin_prefetch(children[c].key);
            }
        }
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
