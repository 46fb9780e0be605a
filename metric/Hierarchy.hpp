#pragma once

#include "host/alm/Artifact.hpp"
#include "host/alm/Item.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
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

// For many starts under one root, the path that firstLongestPath would choose
// from findPathsToRoot, found in time linear in the artifacts and
// relationships it reaches: without a cycle the longest path above an
// artifact, with its tie-break, does not depend on how the walk got there, so
// it is found once per artifact and reused. A start from which a cycle can be
// reached falls back to the exhaustive walk.
class LongestPathFinder {
public:
    // `artifacts` are the artifacts the paths may pass through.
    LongestPathFinder(alm::Artifact root, const std::vector<alm::Artifact>& artifacts);
    ~LongestPathFinder();

    LongestPathFinder(const LongestPathFinder&) = delete;
    LongestPathFinder& operator=(const LongestPathFinder&) = delete;

    // The chosen path from `start`, or an empty path when there is none.
    ArtifactPath find(const alm::Artifact& start);

    // The chosen path from `start` as node numbers (see artifactOf), start
    // first, appended to `out`; nothing is appended when there is none.
    void findNodes(const alm::Artifact& start, std::vector<std::uint32_t>& out);

    // The artifact of a node number that findNodes gave.
    const alm::Artifact& artifactOf(std::uint32_t node) const { return nodes_[node].artifact; }

    // How many starts fell back to the exhaustive walk so far.
    std::size_t getFallbackCount() const { return fallbacks_; }

private:
    // One artifact of the walk. `length` counts the artifacts of the chosen
    // path above and including this one (0: no path reaches the root); `next`
    // is the parent that path continues with. Both are meaningful only when
    // `cyclic` is false: a cycle reachable from here makes the result depend
    // on the way in.
    struct Node {
        enum class State : std::uint8_t { unvisited, active, done };

        alm::Artifact artifact;
        std::int8_t reference = -1; // -1 until tested
        State state = State::unvisited;
        bool cyclic = false;
        std::uint32_t length = 0;
        std::uint32_t next = std::numeric_limits<std::uint32_t>::max(); // none
    };

    std::uint32_t lookUp(const alm::Item::Impl* impl) const;
    std::uint32_t nodeOf(const alm::Artifact& artifact);
    void solve(std::uint32_t start);
    bool isReference(std::uint32_t node);

    alm::Artifact root_;
    // The allowed artifacts first, sorted by identity and searched by
    // halving; then any other artifact the walk starts from or ends at,
    // found through extra_.
    std::vector<Node> nodes_;
    std::size_t sorted_ = 0;
    std::unordered_map<const alm::Item::Impl*, std::uint32_t> extra_;
    std::unique_ptr<ArtifactSet> allowed_; // built on the first fallback
    std::size_t fallbacks_ = 0;
};

} // namespace metric
