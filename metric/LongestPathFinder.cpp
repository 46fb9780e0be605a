#include "metric/LongestPathFinder.hpp"

#include "host/alm/Item.hpp"
#include "host/foundation/i18n/ustring.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace metric {
namespace {

// How many artifacts of a component an error names.
constexpr std::size_t namedMembers = 8;

// `address` as UTF-8 for a message; code units that do not convert are
// written as \uXXXX.
std::string printable(const std::u16string& address)
{
    try {
        return fl::i18n::ustring_to_utf8(address);
    } catch (const std::invalid_argument&) {
        std::string text;
        for (const char16_t unit : address) {
            if (unit < 0x80) {
                text += static_cast<char>(unit);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
                text += escaped;
            }
        }
        return text;
    }
}

} // namespace

LongestPathFinder::LongestPathFinder(alm::Artifact root, const std::vector<alm::Artifact>& artifacts)
    : root_(std::move(root)), index_(artifacts.size() + 1)
{
    if (artifacts.size() >= noNode - 1) {
        throw std::length_error("LongestPathFinder: too many artifacts");
    }
    // Memory is asked for some iterations ahead: the loops below wait mostly
    // on scattered objects.
    constexpr std::size_t ahead = 16;
    nodes_.reserve(artifacts.size() + 1);
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        if (i + ahead < artifacts.size()) {
            index_.prefetch(artifacts[i + ahead].getImpl().get());
        }
        const alm::Artifact& artifact = artifacts[i];
        if (!artifact.isEmpty()) {
            const auto node = static_cast<Node>(nodes_.size());
            if (index_.insert(artifact.getImpl().get(), node) == node) {
                nodes_.push_back(NodeData {&artifact});
            }
        }
    }
    allowed_ = nodes_.size();
    routeBegin_.push_back(0);
    if (!root_.isEmpty()) {
        rootNode_ = nodeOf(root_);
        NodeData& node = nodes_[rootNode_];
        node.state = State::Done;
        node.solved = true;
        node.length = 1;
    }
    // Every allowed artifact is read in one pass, in the order of the list:
    // a walk that reads them as it meets them waits on each.
    bool ordered = true; // every parent comes before its children
    for (std::size_t node = 0; node < allowed_; ++node) {
        if (node + ahead < allowed_) {
            const char* object = reinterpret_cast<const char*>(nodes_[node + ahead].artifact->getImpl().get());
            __builtin_prefetch(object);
            __builtin_prefetch(object + 64);
        }
        read(static_cast<Node>(node));
        const NodeData& n = nodes_[node];
        for (std::uint32_t k = 0; k < n.parentCount && ordered; ++k) {
            ordered = parents_[n.firstParent + k] < node;
        }
    }
    // Then there is no cycle, and the list is an order in which every
    // artifact's parents are solved before it.
    if (ordered) {
        for (std::size_t node = 0; node < allowed_; ++node) {
            if (node + ahead < allowed_ && nodes_[node + ahead].parentCount > 0) {
                prefetch(parents_[nodes_[node + ahead].firstParent]);
            }
            if (node != rootNode_) {
                solveAlone(static_cast<Node>(node));
            }
        }
    }
}

LongestPathFinder::~LongestPathFinder() = default;

LongestPathFinder::Node LongestPathFinder::nodeOf(const alm::Artifact& artifact)
{
    const Node found = index_.find(artifact.getImpl().get());
    if (found != ItemIndex::none) {
        return found;
    }
    if (nodes_.size() >= noNode - 1) {
        throw std::length_error("LongestPathFinder: too many artifacts");
    }
    extra_.push_back(artifact);
    const auto node = static_cast<Node>(nodes_.size());
    nodes_.push_back(NodeData {&extra_.back()});
    index_.insert(artifact.getImpl().get(), node);
    return node;
}

void LongestPathFinder::open(Node node)
{
    NodeData& n = nodes_[node];
    n.order = visited_;
    n.low = visited_;
    ++visited_;
    n.state = State::Active;
    pending_.push_back(node);
    if (node >= allowed_) {
        read(node);
    }
}

void LongestPathFinder::read(Node node)
{
    NodeData& n = nodes_[node];
    n.reference = isReferenceArtifact(*n.artifact);
    const std::u16string& address = n.artifact->getImpl()->getAddress();
    // The address and its "/" as four code units, 0 after its end.
    n.addressKey = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint64_t unit = i < address.size() ? address[i] : (i == address.size() ? u'/' : 0);
        n.addressKey |= unit << (48 - 16 * i);
    }

    n.firstParent = static_cast<std::uint32_t>(parents_.size());
    if (node == rootNode_) {
        return; // the walk ends there
    }
    incoming_.clear();
    n.artifact->getImpl()->appendIncomingRelationships(incoming_);
    if (parents_.size() + incoming_.size() >= noNode) {
        throw std::length_error("LongestPathFinder: too many relationships");
    }
    // The walk explores the relationship it met last first.
    for (auto it = incoming_.rbegin(); it != incoming_.rend(); ++it) {
        const alm::Relationship::Impl& relationship = *(*it)->getImpl();
        if (!relationship.getIsConnected()) {
            continue;
        }
        // An item that is not an allowed artifact, the empty one included,
        // is never entered.
        const Node parent = index_.find(relationship.getSourceItem().getImpl().get());
        if (parent < allowed_) {
            parents_.push_back(parent);
        }
    }
    n.parentCount = static_cast<std::uint32_t>(parents_.size() - n.firstParent);
}

void LongestPathFinder::solveFrom(Node start)
{
    // An explicit stack: hierarchies may be far deeper than the call stack.
    if (nodes_[start].state != State::Unvisited) {
        return;
    }
    open(start);
    frames_.emplace_back(start, 0);
    while (!frames_.empty()) {
        const Node node = frames_.back().first;
        const std::uint32_t k = frames_.back().second;
        if (k < nodes_[node].parentCount) {
            frames_.back().second = k + 1;
            const Node parent = parents_[nodes_[node].firstParent + k];
            if (nodes_[parent].state == State::Unvisited) {
                open(parent);
                frames_.emplace_back(parent, 0);
            } else if (nodes_[parent].state == State::Active) {
                nodes_[node].low = std::min(nodes_[node].low, nodes_[parent].order);
            }
            continue;
        }
        frames_.pop_back();
        if (!frames_.empty()) {
            const Node child = frames_.back().first;
            nodes_[child].low = std::min(nodes_[child].low, nodes_[node].low);
        }
        if (nodes_[node].low == nodes_[node].order) {
            complete(node);
        }
    }
}

void LongestPathFinder::complete(Node top)
{
    // Every component above this one is complete, and so is every parent
    // outside it: their chosen paths are known or can be searched now.
    std::size_t first = pending_.size() - 1;
    while (pending_[first] != top) {
        --first;
    }
    if (first == pending_.size() - 1) {
        pending_.pop_back();
        solveAlone(top);
        return;
    }

    const auto c = static_cast<std::uint32_t>(components_.size());
    Component component {static_cast<std::uint32_t>(members_.size()), 0};
    for (std::size_t i = first; i < pending_.size(); ++i) {
        NodeData& member = nodes_[pending_[i]];
        members_.push_back(pending_[i]);
        member.component = c;
        member.state = State::Done;
        component.kept += member.reference ? 0 : 1;
    }
    component.end = static_cast<std::uint32_t>(members_.size());
    pending_.resize(first);
    components_.push_back(component);
    std::uint32_t longestExit = 0;
    for (std::uint32_t m = component.begin; m < component.end; ++m) {
        const NodeData& member = nodes_[members_[m]];
        for (std::uint32_t k = 0; k < member.parentCount; ++k) {
            const Node parent = parents_[member.firstParent + k];
            if (nodes_[parent].component != c) {
                ensure(parent);
                longestExit = std::max(longestExit, nodes_[parent].length);
            }
        }
    }
    components_[c].longestExit = longestExit;
}

void LongestPathFinder::solveAlone(Node node)
{
    // A path already holds the artifact, or its run of references does, so
    // a relationship to itself is never followed. The walk explores its
    // parents in order and keeps the first of the longest paths.
    const std::uint32_t own = nodes_[node].reference ? 0 : 1;
    std::uint32_t best = 0;
    Node next = noNode;
    for (std::uint32_t k = 0; k < nodes_[node].parentCount; ++k) {
        const Node parent = parents_[nodes_[node].firstParent + k];
        if (parent == node) {
            continue;
        }
        ensure(parent);
        if (nodes_[parent].length > 0 && nodes_[parent].length + own > best) {
            best = nodes_[parent].length + own;
            next = parent;
        }
    }
    NodeData& n = nodes_[node];
    n.state = State::Done;
    n.length = best;
    n.next = next;
    n.solved = true;
}

void LongestPathFinder::ensure(Node node)
{
    if (!nodes_[node].solved) {
        search(node);
    }
}

void LongestPathFinder::search(Node entry)
{
    // A depth-first search of the routes from `entry` through its component
    // in the walk's order. A route holds a member that is not a reference at
    // most once, and a reference at most once in each run of references (the
    // references passed since the last member that is not one), as the walk
    // does. Paths that leave the component continue with the chosen path of
    // the artifact they leave to, so an exit is a single candidate. Only a
    // strictly longer candidate replaces the best one, and nothing can be
    // longer than every member and the longest exit together.
    const std::uint32_t c = nodes_[entry].component;
    const std::uint64_t bound = std::uint64_t {components_[c].kept} + components_[c].longestExit;
    if (mark_.size() < allowed_) {
        mark_.resize(allowed_, 0);
    }
    std::uint32_t bestLength = 0;
    Node bestExit = noNode;
    bestRoute_.clear();
    std::size_t shared = 0; // how much of the stack bestRoute_ begins with

    const auto push = [this](Node node, const Step* from) {
        const bool reference = nodes_[node].reference;
        const std::uint64_t run = reference && from != nullptr && nodes_[from->node].reference ? from->run : ++runs_;
        const std::uint32_t kept = (from != nullptr ? from->kept : 0) + (reference ? 0 : 1);
        steps_.push_back(Step {node, 0, kept, run, mark_[node]});
        mark_[node] = reference ? run : 1;
    };
    const auto unwind = [this] {
        while (!steps_.empty()) {
            mark_[steps_.back().node] = steps_.back().saved;
            steps_.pop_back();
        }
    };

    push(entry, nullptr);
    while (!steps_.empty()) {
        if (bestLength >= bound) {
            unwind();
            break;
        }
        Step& step = steps_.back();
        if (step.next == nodes_[step.node].parentCount) {
            mark_[step.node] = step.saved;
            steps_.pop_back();
            shared = std::min(shared, steps_.size());
            continue;
        }
        const Node parent = parents_[nodes_[step.node].firstParent + step.next];
        ++step.next;
        if (nodes_[parent].component != c) {
            const std::uint32_t length = nodes_[parent].length;
            if (length > 0 && step.kept + length > bestLength) {
                bestLength = step.kept + length;
                bestExit = parent;
                bestRoute_.resize(shared);
                for (std::size_t i = shared; i < steps_.size(); ++i) {
                    bestRoute_.push_back(steps_[i].node);
                }
                shared = steps_.size();
            }
            continue;
        }
        if (nodes_[parent].reference ? mark_[parent] == step.run : mark_[parent] != 0) {
            continue;
        }
        if (++components_[c].steps > searchLimit) {
            unwind();
            throwTooManyRoutes(components_[c]);
        }
        const Step from = step;
        push(parent, &from);
    }
    solve(entry, bestLength, bestExit);
}

void LongestPathFinder::solve(Node entry, std::uint32_t length, Node exit)
{
    NodeData& node = nodes_[entry];
    node.length = length;
    node.next = exit;
    node.solved = true;
    if (length > 0) {
        if (routes_.size() + bestRoute_.size() >= noNode) {
            throw std::length_error("LongestPathFinder: too many routes");
        }
        node.route = static_cast<std::uint32_t>(routeBegin_.size() - 1);
        routes_.insert(routes_.end(), bestRoute_.begin(), bestRoute_.end());
        routeBegin_.push_back(static_cast<std::uint32_t>(routes_.size()));
    }
}

void LongestPathFinder::throwTooManyRoutes(const Component& component) const
{
    const std::size_t size = component.end - component.begin;
    std::string message = "the hierarchy has a cycle through " + std::to_string(size)
        + " artifacts with too many routes to search for the longest path (over " + std::to_string(searchLimit)
        + " steps): ";
    for (std::size_t i = 0; i < std::min(size, namedMembers); ++i) {
        message += (i == 0 ? "\"" : ", \"") + printable(addressOf(members_[component.begin + i])) + "\"";
    }
    if (size > namedMembers) {
        message += " and " + std::to_string(size - namedMembers) + " more";
    }
    throw std::runtime_error(message);
}

ArtifactPath LongestPathFinder::find(const alm::Artifact& start)
{
    std::vector<Node> nodes;
    findNodes(start, nodes);
    ArtifactPath path;
    path.reserve(nodes.size());
    for (const Node node : nodes) {
        path.push_back(artifactOf(node));
    }
    return path;
}

void LongestPathFinder::findNodes(const alm::Artifact& start, std::vector<Node>& out)
{
    const Node s = solve(start);
    if (s != noNode) {
        appendPath(s, out, [](Node) { return false; });
    }
}

LongestPathFinder::Node LongestPathFinder::solve(const alm::Artifact& start)
{
    if (root_.isEmpty() || start.isEmpty()) {
        return noNode;
    }
    const Node s = nodeOf(start);
    solveFrom(s);
    ensure(s);
    return nodes_[s].length > 0 ? s : noNode;
}

} // namespace metric
