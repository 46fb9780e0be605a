#pragma once

#include "host/alm/Artifact.hpp"
#include "host/alm/Relationship.hpp"
#include "metric/Hierarchy.hpp"
#include "metric/ItemIndex.hpp"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace metric {

// For many starts under one root, the path that firstLongestPath would
// choose from findPathsToRoot, found without listing the paths.
//
// The walk only ever goes from an artifact to its parents, so it is split
// into strongly connected components: a path that leaves a component never
// comes back to it. Above an artifact that is a component of its own, the
// chosen path therefore does not depend on how the walk got there; it is
// found once, from the chosen paths of its parents. Within a component with
// a cycle it does depend on where the path came in: for each artifact by
// which a path enters such a component, every route through the component
// is searched in the walk's order, keeping only the best one found so far.
// The routes of a component can be exponentially many; after searchLimit
// steps in one component the finder stops with an error naming its
// artifacts.
class LongestPathFinder {
public:
    using Node = std::uint32_t;
    static constexpr Node noNode = UINT32_MAX;
    static constexpr std::uint64_t searchLimit = std::uint64_t {1} << 25;

    // `artifacts` are the artifacts the paths may pass through. The finder
    // refers to them: they must outlive it.
    LongestPathFinder(alm::Artifact root, const std::vector<alm::Artifact>& artifacts);
    LongestPathFinder(alm::Artifact root, std::vector<alm::Artifact>&& artifacts) = delete;
    ~LongestPathFinder();

    LongestPathFinder(const LongestPathFinder&) = delete;
    LongestPathFinder& operator=(const LongestPathFinder&) = delete;

    // The chosen path from `start`, or an empty path when there is none.
    ArtifactPath find(const alm::Artifact& start);

    // The chosen path from `start` as node numbers (see artifactOf), start
    // first, appended to `out`; nothing is appended when there is none.
    // Throws std::runtime_error when a cycle on the way has too many routes
    // to search.
    void findNodes(const alm::Artifact& start, std::vector<Node>& out);

    // The artifact of a node number that findNodes gave.
    const alm::Artifact& artifactOf(Node node) const { return *artifact_[node]; }
    const std::u16string& addressOf(Node node) const { return artifact_[node]->getImpl()->getAddress(); }

    // True when `node` lies on a cycle of the walk: the part of a chosen
    // path above it then depends on the way that path came in.
    bool isOnCycle(Node node) const { return component_[node] != noNode; }

    std::size_t getNodeCount() const { return artifact_.size(); }

private:
    enum class State : std::uint8_t { unvisited, active, done };

    // A component with a cycle: its members in members_, how many of them
    // are not references, the longest chosen path that leaves it, and the
    // steps its searches took so far.
    struct Component {
        std::uint32_t begin;
        std::uint32_t end;
        std::uint32_t kept = 0;
        std::uint32_t longestExit = 0;
        std::uint64_t steps = 0;
    };

    Node nodeOf(const alm::Artifact& artifact);
    Node addNode(const alm::Artifact* artifact);
    void open(Node node);
    void solve(Node start);
    void complete(Node top);
    void ensure(Node node);
    void search(Node entry);
    [[noreturn]] void throwTooManyRoutes(const Component& component) const;

    alm::Artifact root_;
    Node rootNode_ = noNode;
    std::size_t allowed_ = 0; // nodes below this are the allowed artifacts
    ItemIndex index_;
    std::deque<alm::Artifact> extra_; // starts and a root that are not allowed

    // By node.
    std::vector<const alm::Artifact*> artifact_;
    std::vector<State> state_;
    std::vector<std::uint8_t> reference_;
    std::vector<std::uint8_t> solved_;
    // The number of artifacts on the chosen path (0: none reaches the root)
    // and the parent it continues with; for an artifact by which a path
    // enters a cycle, route_ is the route through the component (in routes_),
    // which ends at a member whose parent is next_.
    std::vector<std::uint32_t> length_;
    std::vector<Node> next_;
    std::vector<std::uint32_t> route_;
    // The parents the walk follows, in the order it explores them:
    // parents_[firstParent_[n] .. firstParent_[n] + parentCount_[n]).
    std::vector<std::uint32_t> firstParent_;
    std::vector<std::uint32_t> parentCount_;
    std::vector<Node> parents_;
    std::vector<std::uint32_t> component_;

    // The components with a cycle, their members, and the routes found.
    std::vector<Component> components_;
    std::vector<Node> members_;
    std::vector<std::uint32_t> routeBegin_; // and the end, as routeBegin_[r + 1]
    std::vector<Node> routes_;

    // Strongly connected components (Tarjan), reused by every solve.
    std::vector<std::uint32_t> order_;
    std::vector<std::uint32_t> low_;
    std::uint32_t visited_ = 0;
    std::vector<Node> pending_;
    std::vector<std::pair<Node, std::uint32_t>> frames_;

    // The search in a component: on-route marks by node (a reference holds
    // the number of the run of references it is part of), and the stack.
    struct Step {
        Node node;
        std::uint32_t next; // the next of its parents to look at
        std::uint32_t kept; // members on the route that are not references
        std::uint64_t run;
        std::uint64_t saved;
    };
    std::vector<std::uint64_t> mark_;
    std::uint64_t runs_ = 0;
    std::vector<Step> steps_;
    std::vector<Node> bestRoute_;

    std::vector<const alm::Relationship*> incoming_;
};

} // namespace metric
