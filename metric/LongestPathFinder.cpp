#include "metric/LongestPathFinder.hpp"

#include "host/alm/Item.hpp"
#include "host/foundation/i18n/ustring.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace metric {
namespace {

constexpr std::uint32_t noRoute = UINT32_MAX;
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
    artifact_.reserve(artifacts.size() + 1);
    for (const alm::Artifact& artifact : artifacts) {
        if (!artifact.isEmpty()) {
            const auto node = static_cast<Node>(artifact_.size());
            if (index_.insert(artifact.getImpl().get(), node) == node) {
                artifact_.push_back(&artifact);
            }
        }
    }
    allowed_ = artifact_.size();
    state_.resize(allowed_, State::unvisited);
    reference_.resize(allowed_, 0);
    solved_.resize(allowed_, 0);
    length_.resize(allowed_, 0);
    next_.resize(allowed_, noNode);
    route_.resize(allowed_, noRoute);
    firstParent_.resize(allowed_, 0);
    parentCount_.resize(allowed_, 0);
    component_.resize(allowed_, noNode);
    order_.resize(allowed_, 0);
    low_.resize(allowed_, 0);
    routeBegin_.push_back(0);
    if (!root_.isEmpty()) {
        rootNode_ = nodeOf(root_);
        state_[rootNode_] = State::done;
        solved_[rootNode_] = 1;
        length_[rootNode_] = 1;
    }
}

LongestPathFinder::~LongestPathFinder() = default;

LongestPathFinder::Node LongestPathFinder::addNode(const alm::Artifact* artifact)
{
    const auto node = static_cast<Node>(artifact_.size());
    artifact_.push_back(artifact);
    state_.push_back(State::unvisited);
    reference_.push_back(0);
    solved_.push_back(0);
    length_.push_back(0);
    next_.push_back(noNode);
    route_.push_back(noRoute);
    firstParent_.push_back(0);
    parentCount_.push_back(0);
    component_.push_back(noNode);
    order_.push_back(0);
    low_.push_back(0);
    return node;
}

LongestPathFinder::Node LongestPathFinder::nodeOf(const alm::Artifact& artifact)
{
    const Node found = index_.find(artifact.getImpl().get());
    if (found != ItemIndex::none) {
        return found;
    }
    if (artifact_.size() >= noNode - 1) {
        throw std::length_error("LongestPathFinder: too many artifacts");
    }
    extra_.push_back(artifact);
    const Node node = addNode(&extra_.back());
    index_.insert(artifact.getImpl().get(), node);
    return node;
}

void LongestPathFinder::open(Node node)
{
    order_[node] = visited_;
    low_[node] = visited_;
    ++visited_;
    state_[node] = State::active;
    pending_.push_back(node);
    reference_[node] = isReferenceArtifact(*artifact_[node]) ? 1 : 0;

    incoming_.clear();
    artifact_[node]->getImpl()->appendIncomingRelationships(incoming_);
    if (parents_.size() + incoming_.size() >= noNode) {
        throw std::length_error("LongestPathFinder: too many relationships");
    }
    firstParent_[node] = static_cast<std::uint32_t>(parents_.size());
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
    parentCount_[node] = static_cast<std::uint32_t>(parents_.size() - firstParent_[node]);
}

void LongestPathFinder::solve(Node start)
{
    // An explicit stack: hierarchies may be far deeper than the call stack.
    if (state_[start] != State::unvisited) {
        return;
    }
    open(start);
    frames_.emplace_back(start, 0);
    while (!frames_.empty()) {
        const Node node = frames_.back().first;
        const std::uint32_t k = frames_.back().second;
        if (k < parentCount_[node]) {
            frames_.back().second = k + 1;
            const Node parent = parents_[firstParent_[node] + k];
            if (state_[parent] == State::unvisited) {
                open(parent);
                frames_.emplace_back(parent, 0);
            } else if (state_[parent] == State::active) {
                low_[node] = std::min(low_[node], order_[parent]);
            }
            continue;
        }
        frames_.pop_back();
        if (!frames_.empty()) {
            const Node child = frames_.back().first;
            low_[child] = std::min(low_[child], low_[node]);
        }
        if (low_[node] == order_[node]) {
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
        // A path already holds the artifact, or its run of references does,
        // so a relationship to itself is never followed. The walk explores
        // its parents in order and keeps the first of the longest paths.
        const Node node = top;
        state_[node] = State::done;
        const std::uint32_t own = reference_[node] != 0 ? 0 : 1;
        std::uint32_t best = 0;
        Node next = noNode;
        for (std::uint32_t k = 0; k < parentCount_[node]; ++k) {
            const Node parent = parents_[firstParent_[node] + k];
            if (parent == node) {
                continue;
            }
            ensure(parent);
            if (length_[parent] > 0 && length_[parent] + own > best) {
                best = length_[parent] + own;
                next = parent;
            }
        }
        length_[node] = best;
        next_[node] = next;
        solved_[node] = 1;
        pending_.pop_back();
        return;
    }

    const auto c = static_cast<std::uint32_t>(components_.size());
    Component component {static_cast<std::uint32_t>(members_.size()), 0};
    for (std::size_t i = first; i < pending_.size(); ++i) {
        const Node member = pending_[i];
        members_.push_back(member);
        component_[member] = c;
        state_[member] = State::done;
        component.kept += reference_[member] != 0 ? 0 : 1;
    }
    component.end = static_cast<std::uint32_t>(members_.size());
    pending_.resize(first);
    components_.push_back(component);
    std::uint32_t longestExit = 0;
    for (std::uint32_t m = component.begin; m < component.end; ++m) {
        const Node member = members_[m];
        for (std::uint32_t k = 0; k < parentCount_[member]; ++k) {
            const Node parent = parents_[firstParent_[member] + k];
            if (component_[parent] != c) {
                ensure(parent);
                longestExit = std::max(longestExit, length_[parent]);
            }
        }
    }
    components_[c].longestExit = longestExit;
}

void LongestPathFinder::ensure(Node node)
{
    if (solved_[node] == 0) {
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
    const std::uint32_t c = component_[entry];
    const std::uint64_t bound = std::uint64_t {components_[c].kept} + components_[c].longestExit;
    if (mark_.size() < allowed_) {
        mark_.resize(allowed_, 0);
    }
    std::uint32_t bestLength = 0;
    Node bestExit = noNode;
    bestRoute_.clear();
    std::size_t shared = 0; // how much of the stack bestRoute_ begins with

    const auto push = [this](Node node, const Step* from) {
        const bool reference = reference_[node] != 0;
        const std::uint64_t run = reference && from != nullptr && reference_[from->node] != 0 ? from->run : ++runs_;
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
        if (step.next == parentCount_[step.node]) {
            mark_[step.node] = step.saved;
            steps_.pop_back();
            shared = std::min(shared, steps_.size());
            continue;
        }
        const Node parent = parents_[firstParent_[step.node] + step.next];
        ++step.next;
        if (component_[parent] != c) {
            if (length_[parent] > 0 && step.kept + length_[parent] > bestLength) {
                bestLength = step.kept + length_[parent];
                bestExit = parent;
                bestRoute_.resize(shared);
                for (std::size_t i = shared; i < steps_.size(); ++i) {
                    bestRoute_.push_back(steps_[i].node);
                }
                shared = steps_.size();
            }
            continue;
        }
        if (reference_[parent] != 0 ? mark_[parent] == step.run : mark_[parent] != 0) {
            continue;
        }
        if (++components_[c].steps > searchLimit) {
            unwind();
            throwTooManyRoutes(components_[c]);
        }
        const Step from = step;
        push(parent, &from);
    }

    length_[entry] = bestLength;
    next_[entry] = bestExit;
    solved_[entry] = 1;
    if (bestLength > 0) {
        if (routes_.size() + bestRoute_.size() >= noRoute) {
            throw std::length_error("LongestPathFinder: too many routes");
        }
        route_[entry] = static_cast<std::uint32_t>(routeBegin_.size() - 1);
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
    if (root_.isEmpty() || start.isEmpty()) {
        return;
    }
    const Node s = nodeOf(start);
    if (s == rootNode_) {
        out.push_back(s);
        return;
    }
    solve(s);
    ensure(s);
    if (length_[s] == 0) {
        return;
    }
    for (Node n = s;; n = next_[n]) {
        if (n == rootNode_) {
            out.push_back(n);
            return;
        }
        if (route_[n] == noRoute) {
            if (reference_[n] == 0) {
                out.push_back(n);
            }
            continue;
        }
        for (std::uint32_t r = routeBegin_[route_[n]]; r < routeBegin_[route_[n] + 1]; ++r) {
            if (reference_[routes_[r]] == 0) {
                out.push_back(routes_[r]);
            }
        }
    }
}

} // namespace metric
