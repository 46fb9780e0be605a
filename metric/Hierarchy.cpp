#include "metric/Hierarchy.hpp"

#include "host/alm/Relationship.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace metric {
namespace {

bool contains(const std::vector<alm::Artifact>& artifacts, const alm::Artifact& artifact)
{
    return std::find(artifacts.begin(), artifacts.end(), artifact) != artifacts.end();
}

constexpr std::uint32_t noNode = std::numeric_limits<std::uint32_t>::max();

} // namespace

bool isReferenceArtifact(const alm::Artifact& artifact)
{
    static const std::unordered_set<std::string> referenceTypes {
        "qd_subsystem_reference",
        "qd_model_reference",
        "qd_ref",
        "qd_telvar_ref",
    };
    if (artifact.isEmpty()) {
        throw std::invalid_argument("isReferenceArtifact: the artifact is empty");
    }
    return referenceTypes.count(artifact->getType()) != 0;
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
    stack.push_back({{start}, {}});
    while (!stack.empty()) {
        Entry entry = std::move(stack.back());
        stack.pop_back();
        const alm::Artifact current = entry.path.back();
        if (current == root) {
            paths.push_back(std::move(entry.path));
            continue;
        }
        if (isReferenceArtifact(current)) {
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
        if (chosen == nullptr || path.size() > chosen->size()) {
            chosen = &path;
        }
    }
    return chosen == nullptr ? ArtifactPath {} : *chosen;
}

// One artifact of the walk. `length` counts the artifacts of the chosen path
// above and including this one (0: no path reaches the root); `next` is the
// parent that path continues with. Both are meaningful only when `cyclic` is
// false: a cycle reachable from here makes the result depend on the way in.
struct LongestPathFinder::Node {
    enum class State : std::uint8_t { unvisited, active, done };

    alm::Artifact artifact;
    bool allowed = false;
    std::int8_t reference = -1; // -1 until tested
    State state = State::unvisited;
    bool cyclic = false;
    std::uint32_t length = 0;
    std::uint32_t next = noNode;
};

LongestPathFinder::LongestPathFinder(alm::Artifact root, const std::vector<alm::Artifact>& artifacts)
    : root_(std::move(root))
{
    nodes_.reserve(artifacts.size() + 1);
    index_.reserve(artifacts.size() + 1);
    for (const alm::Artifact& artifact : artifacts) {
        if (!artifact.isEmpty()) {
            nodeOf(artifact, true);
        }
    }
    if (!root_.isEmpty()) {
        Node& node = nodes_[nodeOf(root_, false)];
        node.state = Node::State::done;
        node.length = 1;
    }
}

LongestPathFinder::~LongestPathFinder() = default;

std::uint32_t LongestPathFinder::nodeOf(const alm::Artifact& artifact, bool allowed)
{
    const auto [it, added] = index_.emplace(artifact.getImpl().get(), static_cast<std::uint32_t>(nodes_.size()));
    if (added) {
        if (nodes_.size() >= noNode) {
            throw std::length_error("LongestPathFinder: too many artifacts");
        }
        Node node;
        node.artifact = artifact;
        node.allowed = allowed;
        nodes_.push_back(std::move(node));
    }
    return it->second;
}

bool LongestPathFinder::isReference(std::uint32_t node)
{
    Node& n = nodes_[node];
    if (n.reference < 0) {
        n.reference = isReferenceArtifact(n.artifact) ? 1 : 0;
    }
    return n.reference == 1;
}

void LongestPathFinder::solve(std::uint32_t start)
{
    // An explicit stack: hierarchies may be far deeper than the call stack.
    struct Frame {
        std::uint32_t node;
        std::vector<alm::Relationship> incoming;
        std::size_t remaining; // relationships still to look at, taken from the back
        std::uint32_t pending; // the parent being solved, or noNode
    };
    if (nodes_[start].state == Node::State::done) {
        return;
    }
    const auto open = [this](std::uint32_t node) {
        nodes_[node].state = Node::State::active;
        std::vector<alm::Relationship> incoming = nodes_[node].artifact->getIncomingRelationships();
        const std::size_t count = incoming.size();
        return Frame {node, std::move(incoming), count, noNode};
    };
    // The walk explores the last relationship first and keeps the first of
    // the longest paths, so a parent replaces the choice only when its path
    // is strictly longer.
    const auto consider = [this](std::uint32_t node, std::uint32_t parent) {
        const Node& p = nodes_[parent];
        if (p.cyclic) {
            nodes_[node].cyclic = true;
        }
        if (p.length == 0) {
            return;
        }
        const std::uint32_t length = p.length + (isReference(node) ? 0 : 1);
        Node& n = nodes_[node];
        if (length > n.length) {
            n.length = length;
            n.next = parent;
        }
    };

    std::vector<Frame> stack;
    stack.push_back(open(start));
    while (!stack.empty()) {
        const std::size_t top = stack.size() - 1;
        const std::uint32_t node = stack[top].node;
        if (stack[top].pending != noNode) {
            consider(node, stack[top].pending);
            stack[top].pending = noNode;
        }
        bool descended = false;
        while (stack[top].remaining > 0) {
            const alm::Relationship& relationship = stack[top].incoming[--stack[top].remaining];
            if (!relationship->getIsConnected()) {
                continue;
            }
            // Only artifacts are indexed, so an item that is not one, or an
            // empty one, is never found.
            const auto it = index_.find(relationship->getSourceItem().getImpl().get());
            if (it == index_.end() || !nodes_[it->second].allowed) {
                continue;
            }
            const std::uint32_t p = it->second;
            if (nodes_[p].state == Node::State::active) {
                nodes_[node].cyclic = true;
                continue;
            }
            if (nodes_[p].state == Node::State::unvisited) {
                stack[top].pending = p;
                stack.push_back(open(p));
                descended = true;
                break;
            }
            consider(node, p);
        }
        if (!descended) {
            nodes_[node].state = Node::State::done;
            stack.pop_back();
        }
    }
}

ArtifactPath LongestPathFinder::find(const alm::Artifact& start)
{
    if (root_.isEmpty() || start.isEmpty()) {
        return {};
    }
    if (start == root_) {
        return {root_};
    }
    const std::uint32_t s = nodeOf(start, false);
    solve(s);
    if (nodes_[s].cyclic) {
        ++fallbacks_;
        if (!allowed_) {
            allowed_ = std::make_unique<ArtifactSet>();
            allowed_->reserve(nodes_.size());
            for (const Node& node : nodes_) {
                if (node.allowed) {
                    allowed_->insert(node.artifact);
                }
            }
        }
        return firstLongestPath(findPathsToRoot(root_, start, *allowed_));
    }
    ArtifactPath path;
    if (nodes_[s].length == 0) {
        return path;
    }
    path.reserve(nodes_[s].length);
    for (std::uint32_t n = s;; n = nodes_[n].next) {
        if (nodes_[n].artifact == root_) {
            path.push_back(root_);
            break;
        }
        if (!isReference(n)) {
            path.push_back(nodes_[n].artifact);
        }
    }
    return path;
}

} // namespace metric
