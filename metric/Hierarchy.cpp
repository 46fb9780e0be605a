/*
 * Climbs from a start artifact to a root over connected incoming relationships, gathers the paths
 * found and can pick the longest. The climb keeps unfinished paths on an explicit stack, and each
 * entry owns its copy of the path, so branches cannot disturb each other. The type test for
 * references decides at each step whether an artifact stays on the path or moves to the run that
 * guards against reference cycles.
 */
#include "metric/Hierarchy.hpp"

#include "host/alm/Relationship.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace metric {
namespace {

bool contains(const std::vector<alm::Artifact>& artifacts, const alm::Artifact& artifact)
{
    return std::find(artifacts.begin(), artifacts.end(), artifact) != artifacts.end();
}

} // namespace

bool isReferenceArtifact(const alm::Artifact& artifact)
{
    // A type added here also needs its length among the cases below, or the lookup is never
    // reached for it.
    static const std::unordered_set<std::string> referenceTypes {
        "qd_subsystem_reference",
        "qd_model_reference",
        "qd_ref",
        "qd_telvar_ref",
    };
    if (artifact.isEmpty()) {
        throw std::invalid_argument("isReferenceArtifact: the artifact is empty");
    }
    // Most types have none of the four lengths and need no lookup.
    const std::string& type = artifact.getImpl()->getType();
    switch (type.size()) {
    // sizeof counts the terminating null, hence the - 1: "qd_ref" takes 7 bytes and has length 6.
    case sizeof "qd_subsystem_reference" - 1:
    case sizeof "qd_model_reference" - 1:
    case sizeof "qd_ref" - 1:
    case sizeof "qd_telvar_ref" - 1:
        return referenceTypes.count(type) != 0;
    default:
        return false;
    }
}

alm::Artifact asArtifact(const alm::Item& item)
{
    return alm::Artifact::cast(item);
}

std::vector<ArtifactPath> findPathsToRoot(const alm::Artifact& root, const alm::Artifact& start,
                                          const ArtifactSet& allowed)
{
    // `run` holds the references walked through since the path's last artifact.
    struct Entry {
        ArtifactPath path;
        std::vector<alm::Artifact> run;
    };
    std::vector<ArtifactPath> paths;
    if (root.isEmpty() || start.isEmpty()) {
        return paths;
    }
    std::vector<Entry> stack;
    // The start is not looked up in `allowed`; only the parents are.
    stack.push_back({{start}, {}});
    while (!stack.empty()) {
        Entry entry = std::move(stack.back());
        stack.pop_back();
        const alm::Artifact current = entry.path.back();
        // Tested before the reference check, so a root that is itself a reference still ends the
        // path and stays on it.
        if (current == root) {
            paths.push_back(std::move(entry.path));
            continue;
        }
        if (isReferenceArtifact(current)) {
            // From path [A, R] with R a reference, this leaves [A] and run [R]; a parent B then
            // gives [A, B]. A reference as start leaves the path empty until a parent is appended.
            entry.path.pop_back();
            entry.run.push_back(current);
        } else {
            entry.run.clear();
        }
        for (const alm::Relationship& relationship : current->getIncomingRelationships()) {
            if (!relationship->getIsConnected()) {
                continue;
            }
            alm::Artifact parent = asArtifact(relationship->getSourceItem());
            if (parent.isEmpty() || allowed.count(parent) == 0 || contains(entry.path, parent)
                || contains(entry.run, parent)) {
                continue;
            }
            ArtifactPath extended = entry.path;
            extended.push_back(std::move(parent));
            stack.push_back({std::move(extended), entry.run});
        }
    }
    return paths;
}

ArtifactPath firstLongestPath(const std::vector<ArtifactPath>& paths)
{
    const ArtifactPath* chosen = nullptr;
    for (const ArtifactPath& path : paths) {
        // The strict comparison keeps the earliest of equals: sizes 2, 3, 3 choose the second
        // path.
        if (chosen == nullptr || path.size() > chosen->size()) {
            chosen = &path;
        }
    }
    return chosen == nullptr ? ArtifactPath {} : *chosen;
}

} // namespace metric
