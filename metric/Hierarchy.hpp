#pragma once

#include "host/alm/Artifact.hpp"
#include "host/alm/Item.hpp"

#include <unordered_set>
#include <vector>

// The reference-aware walk of a model hierarchy that layer depth and layer
// breadth share.
namespace metric {

// A set of artifacts: hashed by UUID, equal by identity; the empty artifact
// hashes to 0 and equals only itself.
using ArtifactSet = std::unordered_set<alm::Artifact>;

// Artifacts from a start up towards the root, start first.
using ArtifactPath = std::vector<alm::Artifact>;

// True when the type of `artifact` is exactly one of the reference types
// ("qd_subsystem_reference", "qd_model_reference", "qd_ref", "qd_telvar_ref").
// Throws std::invalid_argument when `artifact` is empty.
bool isReferenceArtifact(const alm::Artifact& artifact);

// `item` as an artifact when its meta class conforms to the artifact class;
// the empty artifact for an empty item or any other item.
alm::Artifact asArtifact(const alm::Item& item);

// Every path from `start` up to `root` through members of `allowed`, following
// the connected incoming relationships the database holds, in the order a
// depth-first walk that explores the last relationship first reaches the
// root. Reference artifacts other than `root` are walked through and left
// out of the paths.
//
// The walk never enters an artifact twice within one path. Reference
// artifacts are not on the path, so that test cannot see them; instead a
// reference is not entered again while the walk is still passing through the
// run of references it belongs to (no kept artifact in between). A run that
// came back to one of its references would repeat itself forever, so this
// ends the walk on reference-only cycles (a reference that is its own parent,
// references that are each other's parents) and lists the paths that leave
// the cycle; on every other input the paths are exactly those of the plain
// walk. An empty `start` or `root`, and empty parents, give no paths.
std::vector<ArtifactPath> findPathsToRoot(const alm::Artifact& root, const alm::Artifact& start,
                                          const ArtifactSet& allowed);

// The longest of `paths`, the first of them when several are that long; an
// empty path when `paths` is empty.
ArtifactPath firstLongestPath(const std::vector<ArtifactPath>& paths);

} // namespace metric
