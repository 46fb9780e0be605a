#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "host/alm/Uuid.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qddash {

// Artifact ids as a stored run names them: the empty artifact (or one of
// another database) has no id.
using IdList = std::vector<std::optional<std::string>>;

// The uuids that a stored run's model gave its artifacts, by id, where they
// are not the one derived from the id.
using GivenUuids = std::unordered_map<std::string, alm::Uuid>;

// What stays the same about a row from run to run, so that the rows of two
// runs pair: its metric and its subject, each artifact known by its uuid
// (given in the model, else derived from its id), so that an artifact keeps
// its identity when its id or address changes.
//
// A row's subject is the first artifact it carries (the parent of a layer
// breadth row, the artifact of a per-artifact row), else the first it was
// made for (cyclomatic complexity); `for` is not part of it, so that a
// breadth row keeps its subject whatever other roots the query gains. A
// layer depth row's subject is its chain, from the root down to the leaf:
// a chain that grew or shrank at its leaf's end (a leaf that gained a
// child, a child removed) is the same subject (see SubjectPairing).
struct RowSubject {
    // The metric, then the subject's uuids, each of the same width.
    std::string key;
    bool isChain = false;
};

// The subject of a row of `graph`'s run.
RowSubject subjectOf(std::string_view metric, const std::vector<NodeIndex>& artifacts,
                     const std::vector<NodeIndex>& forArtifacts, const ModelGraph& graph);
// The subject of a stored row of a run whose model gave the uuids `given`.
RowSubject subjectOf(std::string_view metric, const IdList& artifacts, const IdList& forIds, const GivenUuids& given);

// The artifact a row is about: the first it carries, else the first it was
// made for; null for a row of neither.
template <typename Id>
const Id* subjectArtifact(const std::vector<Id>& artifacts, const std::vector<Id>& forArtifacts)
{
    if (!artifacts.empty()) {
        return &artifacts.front();
    }
    return forArtifacts.empty() ? nullptr : &forArtifacts.front();
}

// The uuid by which artifact `node` of `graph` is known; none for the empty
// artifact and an item.
std::optional<alm::Uuid> uuidOf(NodeIndex node, const ModelGraph& graph);
// The same for the artifact a stored run names `id`.
std::optional<alm::Uuid> uuidOf(const std::optional<std::string>& id, const GivenUuids& given);

} // namespace qddash
