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
//
// The allowed artifacts are read once, up front and in list order, as a
// walk that read them as it met them would wait on each scattered object.
// When the list gives every parent before its children, as a query listing
// a hierarchy from the top usually does, there is no cycle and the whole
// list is solved in that order; otherwise the components are found by
// walking up from each start (Tarjan's algorithm) and solved as they close.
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

    // The node of `start` when a path from it reaches the root, else noNode;
    // throws as findNodes does.
    Node solve(const alm::Artifact& start);

    // The chosen path from `start`, a node that solve gave, as findNodes
    // gives it, but only up to and including the first node for which
    // `stop(node)` is true.
    template <typename Stop>
    void appendPath(Node start, std::vector<Node>& out, Stop stop) const;

    // The artifact of a node number that findNodes gave.
    const alm::Artifact& artifactOf(Node node) const { return *nodes_[node].artifact; }
    const std::u16string& addressOf(Node node) const { return nodes_[node].artifact->getImpl()->getAddress(); }

    // For an allowed artifact or one solve met: the first four code units of
    // its address followed by "/" (0 after that) as a number, the first unit
    // in the highest bits. Unequal numbers order as the addresses with their
    // "/" do.
    std::uint64_t getAddressKey(Node node) const { return nodes_[node].addressKey; }

    // True when `node` lies on a cycle of the walk: the part of a chosen
    // path above it then depends on the way that path came in.
    bool isOnCycle(Node node) const { return nodes_[node].component != noNode; }

    Node getRootNode() const { return rootNode_; }
    // Ask for the memory that reading `node`, or finding the node of the
    // item whose implementation is `key`, needs first.
    void prefetch(Node node) const { __builtin_prefetch(&nodes_[node]); }
    void prefetchKey(const void* key) const { index_.prefetch(key); }
    // The node of the item whose implementation is `key`, or noNode.
    Node findKey(const void* key) const { return index_.find(key); }
    // The parent the chosen path from `node` continues with, once solved;
    // noNode before, at the root and where there is none.
    Node nextOf(Node node) const { return nodes_[node].next; }
    // Nodes are numbered from 0 to this, exclusive; solve may add some.
    std::size_t getNodeCount() const { return nodes_.size(); }

private:
    enum class State : std::uint8_t { Unvisited, Active, Done };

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
    void open(Node node);
    void read(Node node);
    void solveFrom(Node start);
    void complete(Node top);
    void solveAlone(Node node);
    void ensure(Node node);
    void search(Node entry);
    // Keeps `entry`'s chosen path: `length` long, through bestRoute_ to `exit`.
    void solve(Node entry, std::uint32_t length, Node exit);
    [[noreturn]] void throwTooManyRoutes(const Component& component) const;

    alm::Artifact root_;
    Node rootNode_ = noNode;
    std::size_t allowed_ = 0; // nodes below this are the allowed artifacts
    ItemIndex index_;
    std::deque<alm::Artifact> extra_; // starts and a root that are not allowed

    // One artifact of the walk, kept together as the walk reads them
    // together. `length` counts the artifacts of the chosen path (0: none
    // reaches the root) and `next` is the parent it continues with; for an
    // artifact by which a path enters a cycle, `route` is the route through
    // the component (in routes_), which ends at a member whose parent is
    // `next`. The parents the walk follows, in the order it explores them,
    // are parents_[firstParent .. firstParent + parentCount).
    struct NodeData {
        const alm::Artifact* artifact;
        std::uint32_t length = 0;
        Node next = noNode;
        std::uint32_t firstParent = 0;
        std::uint32_t parentCount = 0;
        std::uint32_t component = noNode;
        std::uint32_t route = noNode;
        std::uint32_t order = 0; // Tarjan's visiting order and low link
        std::uint32_t low = 0;
        State state = State::Unvisited;
        bool reference = false;
        bool solved = false;
        std::uint64_t addressKey = 0;
    };
    std::vector<NodeData> nodes_;
    std::vector<Node> parents_;

    // The components with a cycle, their members, and the routes found.
    std::vector<Component> components_;
    std::vector<Node> members_;
    std::vector<std::uint32_t> routeBegin_; // and the end, as routeBegin_[r + 1]
    std::vector<Node> routes_;

    // Strongly connected components (Tarjan), reused by every solve.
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

template <typename Stop>
void LongestPathFinder::appendPath(Node start, std::vector<Node>& out, Stop stop) const
{
    for (Node n = start;; n = nodes_[n].next) {
        if (n == rootNode_) {
            out.push_back(n);
            return;
        }
        const NodeData& node = nodes_[n];
        if (node.route == noNode) {
            if (!node.reference) {
                out.push_back(n);
                if (stop(n)) {
                    return;
                }
            }
            continue;
        }
        for (std::uint32_t r = routeBegin_[node.route]; r < routeBegin_[node.route + 1]; ++r) {
            if (!nodes_[routes_[r]].reference) {
                out.push_back(routes_[r]);
                if (stop(routes_[r])) {
                    return;
                }
            }
        }
    }
}

} // namespace metric
