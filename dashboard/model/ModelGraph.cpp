/*
 * Turns a parsed model description into host database objects, then answers lookups on them by id,
 * script key or node. The constructor does all the building, in an order that matters: artifacts,
 * parents, scripts, items, relationships and last the query, which may take over the artifact and
 * relationship lists. Node numbers tie the parts together: artifacts come first and items follow,
 * and the same number indexes the ids and is stored on the database object. The description is
 * emptied along the way, so text is not held twice for long.
 */
#include "dashboard/model/ModelGraph.hpp"

#include "host/foundation/i18n/ustring.hpp"

#include <stdexcept>
#include <utility>

namespace qddash {
namespace {

std::string artifactPath(std::size_t index, const char* key)
{
    return "artifacts[" + std::to_string(index) + "]." + key;
}

// Wraps the conversion so that text which is not UTF-8 surfaces as a model error naming the place,
// such as "m.json: artifacts[3].code: " and then the converter's message.
std::u16string utf16(const std::string& text, const std::string& fileName, std::size_t index, const char* key)
{
    try {
        return fl::i18n::utf8_to_ustring(text);
    } catch (const std::invalid_argument& e) {
        throw DashboardError(ErrorCategory::Model, fileName + ": " + artifactPath(index, key) + ": " + e.what());
    }
}

// The entries of `all` at `indices`, in that order. A query of every entry in
// file order, as is usual, takes `all` over, so that the graph and the query
// hold one list; `takenOver` says so.
template <typename T>
std::vector<T> selectForQuery(std::vector<T>& all, const std::vector<std::size_t>& indices, bool& takenOver)
{
    // With three entries, indices 0, 1, 2 pass; 0, 2 fail on size and 2, 1, 0 fail at the first
    // step. Two empty lists pass as well.
    bool inFileOrder = indices.size() == all.size();
    for (std::size_t i = 0; inFileOrder && i < indices.size(); ++i) {
        inFileOrder = indices[i] == i;
    }
    std::vector<T> selected;
    if (inFileOrder) {
        selected = std::move(all);
        // A moved-from vector has no guaranteed content, so it is set to empty explicitly.
        all = {};
        takenOver = true;
        return selected;
    }
    selected.reserve(indices.size());
    for (const std::size_t i : indices) {
        selected.push_back(all[i]);
    }
    return selected;
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): being reworked with the graph build
ModelGraph::ModelGraph(ModelDescription description, const std::string& fileName)
{
    std::deque<ArtifactDescription>& artifacts = description.artifacts;
    // Node numbers run up to the total less one, so a total below noNode keeps the sentinel apart
    // from real nodes and makes the casts to NodeIndex below lossless.
    if (artifacts.size() + description.items.size() >= noNode) {
        throw DashboardError(ErrorCategory::Model, fileName + ": more artifacts and items than this program can hold");
    }
    const std::size_t artifactCount = artifacts.size();
    artifacts_.reserve(artifactCount);
    ids_.reserve(artifactCount + description.items.size());
    // Each description is let go of once the database holds it; what the
    // parents and scripts need later is kept aside.
    std::vector<NodeIndex> parents(artifactCount, noNode);
    std::vector<std::pair<std::size_t, std::string>> scripts;
    std::size_t withCode = 0;
    std::size_t withScript = 0;
    // Counted beforehand so that the lists are reserved at their exact size. An artifact with both
    // code and a script counts once in withCode.
    for (const ArtifactDescription& a : artifacts) {
        withScript += a.script ? 1 : 0;
        withCode += a.code || a.script ? 1 : 0;
    }
    scripts.reserve(withScript);
    codeArtifacts_.reserve(withCode);
    scripts_.reserve(withScript);
    for (std::size_t i = 0; i < artifactCount; ++i) {
        // The front is artifact i, because each round ends by popping it. The loop runs to
        // artifactCount since the deque's own size shrinks.
        ArtifactDescription& a = artifacts.front();
        alm::Artifact artifact
            = database_.addArtifact(std::move(a.type), utf16(a.address, fileName, i, "address"), a.uuid);
        if (a.code) {
            database_.setCode(artifact, utf16(*a.code, fileName, i, "code"));
        }
        if (a.parent) {
            parents[i] = static_cast<NodeIndex>(*a.parent);
        }
        if (a.script) {
            scripts.emplace_back(i, std::move(*a.script));
        }
        database_.setHostIndex(artifact, static_cast<NodeIndex>(i));
        ids_.push_back(std::move(a.id));
        artifacts_.push_back(std::move(artifact));
        artifacts.pop_front();
    }

    // A second pass, as a parent may stand later in the file than its child. Index 0 is a valid
    // parent, which is why noNode marks having none.
    for (std::size_t i = 0; i < artifactCount; ++i) {
        if (parents[i] != noNode) {
            database_.setParent(artifacts_[i], artifacts_[parents[i]]);
        }
    }

    // Scripts are looked up as the interpreter is asked for them, by the keys
    // the reader made (no two alike).
    auto script = scripts.begin();
    auto key = description.scriptKeys.begin();
    scriptKeys_.reserve(scripts.size());
    for (std::size_t i = 0; i < artifactCount; ++i) {
        // The scripts are in ascending artifact order, so one iterator is enough: with scripts on
        // 0 and 2, it already waits at 2 when i is 1, and nothing matches.
        const bool hasScript = script != scripts.end() && script->first == i;
        if (hasScript || artifacts_[i]->getCode()) {
            codeArtifacts_.push_back(i);
        }
        if (!hasScript) {
            continue;
        }
        std::u16string text = utf16(script->second, fileName, i, "script");
        // Swapping with a temporary frees the UTF-8 buffer at once; clear() could keep its
        // capacity.
        std::string().swap(script->second);
        // The key advances only for an artifact with a script, which keeps both lists in step. A
        // repeated key would leave the first script in place and drop this one.
        const auto inserted = scripts_.emplace(std::move(*key++), std::move(text)).first;
        // The pointer stays valid when the map rehashes, since unordered_map does not move its
        // elements. Copying the graph would leave it pointing into the old map.
        scriptKeys_.emplace_back(i, &inserted->first);
        ++script;
    }
    description.scriptKeys = {};
    parents = {};
    scripts = {};

    items_.reserve(description.items.size());
    for (std::string& id : description.items) {
        alm::Item item = database_.addItem();
        // Taken before the id is appended, so it equals the id's position: after three artifacts,
        // the first item is node 3.
        database_.setHostIndex(item, static_cast<NodeIndex>(ids_.size()));
        ids_.push_back(std::move(id));
        items_.push_back(std::move(item));
    }
    description.items = {};
    // Item ids follow the artifacts' in ids_, and the count marks where the artifacts end.
    artifactsById_ = IdIndex(ids_, artifactCount);

    // Reads artifacts_ directly, so relationships, roots and leaves must be resolved before
    // selectForQuery may empty that list.
    const auto node = [this](const NodeRef& ref) -> alm::Item {
        return ref.kind == NodeRef::Kind::Artifact ? alm::Item(artifacts_[ref.index]) : items_[ref.index];
    };
    relationships_.reserve(description.relationships.size());
    database_.reserveRelationships(description.relationships.size());
    for (const RelationshipDescription& r : description.relationships) {
        relationships_.push_back(database_.addRelationship(node(r.source), node(r.destination), r.kind, r.connected));
    }
    description.relationships = {};

    QueryDescription& q = description.query;
    std::vector<alm::Item> roots;
    roots.reserve(q.roots.size());
    for (const NodeRef& ref : q.roots) {
        roots.push_back(node(ref));
    }
    std::vector<alm::Item> leaves;
    leaves.reserve(q.leaves.size());
    for (const NodeRef& ref : q.leaves) {
        leaves.push_back(node(ref));
    }
    q.roots = {};
    q.leaves = {};
    std::vector<alm::Artifact> queryArtifacts = selectForQuery(artifacts_, q.artifacts, artifactsInQuery_);
    std::vector<alm::Relationship> queryRelationships
        = selectForQuery(relationships_, q.relationships, relationshipsInQuery_);
    q.relationships = {};
    query_ = alm::gdb::QueryResult(std::move(queryArtifacts), std::move(roots), std::move(leaves),
                                   std::move(queryRelationships));
    // Moved only now, as the selection above still needed the indices.
    queryArtifacts_ = std::move(q.artifacts);
    queryArtifacts_.shrink_to_fit();
    answers_ = std::move(description.interpreter);
}

NodeIndex ModelGraph::findNode(const alm::Item::Impl* object) const
{
    if (object == nullptr) {
        return noNode;
    }
    // An item of another database may carry an index into its own graph;
    // every item of this one carries its node. Both are read from the
    // object itself, so that a lookup touches no other memory.
    const NodeIndex node = object->getHostIndex();
    // The range check alone is not enough: a foreign item numbered 2 would pass in a graph of five
    // nodes, so the database must also confirm that it holds the object.
    return node < ids_.size() && database_.holds(*object) ? node : noNode;
}

std::optional<std::size_t> ModelGraph::findArtifactIndex(const std::string& id) const
{
    return artifactsById_.find(id);
}

alm::Artifact ModelGraph::findArtifact(const std::string& id) const
{
    // The query may have taken the artifacts over, in file order.
    const std::optional<std::size_t> index = findArtifactIndex(id);
    return index ? getArtifacts()[*index] : alm::Artifact();
}

const std::u16string* ModelGraph::findScript(const std::u16string& key) const
{
    const auto it = scripts_.find(key);
    return it == scripts_.end() ? nullptr : &it->second;
}

const std::u16string& ModelGraph::getScriptKey(std::size_t index) const
{
    // The constructor appends in ascending index order, which the binary search relies on. With
    // entries 0, 2 and 5, a search for 3 lands on 5, and the mismatch below raises the error.
    const auto it = std::lower_bound(scriptKeys_.begin(), scriptKeys_.end(), index,
                                     [](const auto& entry, std::size_t i) { return entry.first < i; });
    if (it == scriptKeys_.end() || it->first != index) {
        throw std::out_of_range("artifacts[" + std::to_string(index) + "] has no script");
    }
    return *it->second;
}

const std::map<std::size_t, std::uint64_t>* ModelGraph::findAnswers(const std::string& function) const
{
    const auto table = answers_.find(function);
    return table == answers_.end() ? nullptr : &table->second;
}

// An unknown function, an unknown artifact id and an artifact without a recorded count all give
// nullopt, whereas a recorded zero comes back as a value of 0.
std::optional<std::uint64_t> ModelGraph::findAnswer(const std::string& function, const std::string& id) const
{
    const auto table = answers_.find(function);
    if (table == answers_.end()) {
        return std::nullopt;
    }
    const std::optional<std::size_t> artifact = findArtifactIndex(id);
    if (!artifact) {
        return std::nullopt;
    }
    const auto answer = table->second.find(*artifact);
    return answer == table->second.end() ? std::nullopt : std::optional<std::uint64_t>(answer->second);
}

} // namespace qddash
