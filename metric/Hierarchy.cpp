#include "metric/Hierarchy.hpp"

#include "host/alm/Relationship.hpp"

#include <algorithm>
#include <functional>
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

const alm::Item::Impl* identity(const alm::Artifact& artifact)
{
    return artifact.getImpl().get();
}

constexpr std::less<const alm::Item::Impl*> before;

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

LongestPathFinder::LongestPathFinder(alm::Artifact root, const std::vector<alm::Artifact>& artifacts)
    : root_(std::move(root))
{
    if (artifacts.size() >= noNode) {
        throw std::length_error("LongestPathFinder: too many artifacts");
    }
    nodes_.reserve(artifacts.size() + 1);
    for (const alm::Artifact& artifact : artifacts) {
        if (!artifact.isEmpty()) {
            nodes_.push_back(Node {artifact});
        }
    }
    std::sort(nodes_.begin(), nodes_.end(),
              [](const Node& a, const Node& b) { return before(identity(a.artifact), identity(b.artifact)); });
    nodes_.erase(std::unique(nodes_.begin(), nodes_.end(),
                             [](const Node& a, const Node& b) { return a.artifact == b.artifact; }),
                 nodes_.end());
    sorted_ = nodes_.size();
    if (!root_.isEmpty()) {
        Node& node = nodes_[nodeOf(root_)];
        node.state = Node::State::done;
        node.length = 1;
    }
}

LongestPathFinder::~LongestPathFinder() = default;

std::uint32_t LongestPathFinder::lookUp(const alm::Item::Impl* impl) const
{
    const auto end = nodes_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    const auto it = std::lower_bound(nodes_.begin(), end, impl, [](const Node& n, const alm::Item::Impl* p) {
        return before(identity(n.artifact), p);
    });
    if (it != end && identity(it->artifact) == impl) {
        return static_cast<std::uint32_t>(it - nodes_.begin());
    }
    const auto extra = extra_.find(impl);
    return extra == extra_.end() ? noNode : extra->second;
}

std::uint32_t LongestPathFinder::nodeOf(const alm::Artifact& artifact)
{
    const std::uint32_t found = lookUp(identity(artifact));
    if (found != noNode) {
        return found;
    }
    if (nodes_.size() >= noNode) {
        throw std::length_error("LongestPathFinder: too many artifacts");
    }
    const auto node = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(Node {artifact});
    extra_.emplace(identity(artifact), node);
    return node;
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
            // Only allowed artifacts are in the sorted part, so an item that
            // is not one, or an empty one, is never found.
            const std::uint32_t p = lookUp(relationship->getSourceItem().getImpl().get());
            if (p >= sorted_) {
                continue;
            }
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
    std::vector<std::uint32_t> nodes;
    findNodes(start, nodes);
    ArtifactPath path;
    path.reserve(nodes.size());
    for (const std::uint32_t node : nodes) {
        path.push_back(nodes_[node].artifact);
    }
    return path;
}

void LongestPathFinder::findNodes(const alm::Artifact& start, std::vector<std::uint32_t>& out)
{
    if (root_.isEmpty() || start.isEmpty()) {
        return;
    }
    const std::uint32_t s = nodeOf(start);
    if (start == root_) {
        out.push_back(s);
        return;
    }
    solve(s);
    if (nodes_[s].cyclic) {
        ++fallbacks_;
        if (!allowed_) {
            allowed_ = std::make_unique<ArtifactSet>();
            allowed_->reserve(sorted_);
            for (std::size_t n = 0; n < sorted_; ++n) {
                allowed_->insert(nodes_[n].artifact);
            }
        }
        // Every artifact of a path is allowed, the start or the root, so
        // each has a node.
        for (const alm::Artifact& artifact : firstLongestPath(findPathsToRoot(root_, start, *allowed_))) {
            out.push_back(lookUp(identity(artifact)));
        }
        return;
    }
    if (nodes_[s].length == 0) {
        return;
    }
    for (std::uint32_t n = s;; n = nodes_[n].next) {
        if (nodes_[n].artifact == root_) {
            out.push_back(n);
            break;
        }
        if (!isReference(n)) {
            out.push_back(n);
        }
    }
}

} // namespace metric
