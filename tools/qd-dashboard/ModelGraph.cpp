/*
 * Loads a parsed model description into an artifact database and builds the tables that the
 * lookups read. The constructor's steps depend on each other: artifacts come first, then parents,
 * script keys, items, relationships and last the query, which is put together from handles made
 * before. Artifact positions in file order link the tables, and item ids follow the artifact ids
 * in one shared list. A refused text conversion or a clash of script keys leaves the constructor
 * as a ModelError, so no half-built graph remains.
 */
#include "tools/qd-dashboard/ModelGraph.hpp"

#include "host/fl/filesystem/Path.hpp"
#include "host/foundation/i18n/ustring.hpp"

#include <stdexcept>
#include <utility>

namespace qddash {
namespace {

// Names the place of a fault in the description: index 2 and key "code" give artifacts[2].code.
std::string artifactPath(std::size_t index, const char* key)
{
    return "artifacts[" + std::to_string(index) + "]." + key;
}

// Turns the converter's invalid_argument into a ModelError that names the file and the field,
// which the converter itself cannot know.
std::u16string utf16(const std::string& text, const std::string& fileName, std::size_t index, const char* key)
{
    try {
        return fl::i18n::utf8_to_ustring(text);
    } catch (const std::invalid_argument& e) {
        throw ModelError(fileName + ": " + artifactPath(index, key) + ": " + e.what());
    }
}

} // namespace

ModelGraph::ModelGraph(ModelDescription description, const std::string& fileName)
{
    std::vector<ArtifactDescription>& artifacts = description.artifacts;
    artifacts_.reserve(artifacts.size());
    ids_.reserve(artifacts.size() + description.items.size());
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        ArtifactDescription& a = artifacts[i];
        alm::Artifact artifact
            = database_.addArtifact(std::move(a.type), utf16(a.address, fileName, i, "address"), a.uuid);
        if (a.code) {
            database_.setCode(artifact, utf16(*a.code, fileName, i, "code"));
            // Releases the UTF-8 text at once, so that the code of all artifacts is not held in
            // both encodings. From here on, ask the database artifact for its code, not the
            // description.
            a.code.reset();
        }
        // Both index entries are made before the id and the handle are moved away below. The
        // node's address serves as the key, so findId matches by identity and not by content.
        nodeIndex_.emplace(artifact.getImpl().get(), i);
        artifactIndex_.emplace(a.id, i);
        ids_.push_back(std::move(a.id));
        artifacts_.push_back(std::move(artifact));
    }
    // Needs a pass of its own, since a parent may stand later in the file than its child.
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        if (artifacts[i].parent) {
            database_.setParent(artifacts_[i], artifacts_[*artifacts[i].parent]);
        }
    }

    // Scripts are looked up as the interpreter is asked for them: the stem of
    // the parent's address in native form, ":", the artifact's address (the
    // reader refuses a script without a parent).
    std::unordered_map<std::u16string, std::size_t> keyOwner;
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        const ArtifactDescription& a = artifacts[i];
        if (a.script || artifacts_[i]->getCode()) {
            codeArtifacts_.push_back(i);
        }
        if (!a.script) {
            continue;
        }
        std::u16string stem;
        if (a.parent) {
            const std::u16string& parentAddress = artifacts_[*a.parent]->getAddress();
            try {
                // An empty address skips the conversion to native form. A refused one is reported
                // at the parent, whose address is at fault, not at the script.
                stem = fl::filesystem::detail::extract_stem(
                    parentAddress.empty() ? parentAddress
                                          : fl::filesystem::detail::make_native_form(parentAddress, true));
            } catch (const std::invalid_argument& e) {
                throw ModelError(fileName + ": " + artifactPath(*a.parent, "address") + ": " + e.what());
            }
        }
        // A parent stem Plant and an artifact address Main give the key Plant:Main. Only the stem
        // counts, so parents with equal stems clash if their children have scripts and equal
        // addresses.
        std::u16string key = stem + u":" + artifacts_[i]->getAddress();
        // The key is copied here because the message and both tables below still need it; it is
        // moved only at its last use.
        const auto [owner, inserted] = keyOwner.emplace(key, i);
        if (!inserted) {
            throw ModelError(fileName + ": " + artifactPath(i, "script") + ": its lookup key \""
                             + fl::i18n::ustring_to_utf8(key) + "\" is also that of artifacts["
                             + std::to_string(owner->second) + "]");
        }
        scripts_.emplace(key, utf16(*a.script, fileName, i, "script"));
        scriptKeys_.emplace(i, std::move(key));
    }

    items_.reserve(description.items.size());
    for (std::string& id : description.items) {
        alm::Item item = database_.addItem();
        // The size is read before the id is appended, so it is the position that id will get:
        // after three artifacts, the first item has index 3.
        nodeIndex_.emplace(item.getImpl().get(), ids_.size());
        ids_.push_back(std::move(id));
        items_.push_back(std::move(item));
    }
    // A reference counts within its own kind, so index 0 may mean the first artifact or the first
    // item. Indices are not checked here; the description must hold valid ones.
    const auto node = [this](const NodeRef& ref) -> alm::Item {
        return ref.kind == NodeRef::Kind::Artifact ? alm::Item(artifacts_[ref.index]) : items_[ref.index];
    };
    relationships_.reserve(description.relationships.size());
    for (const RelationshipDescription& r : description.relationships) {
        relationships_.push_back(database_.addRelationship(node(r.source), node(r.destination), r.kind, r.connected));
    }

    const QueryDescription& q = description.query;
    std::vector<alm::Artifact> queryArtifacts;
    queryArtifacts.reserve(q.artifacts.size());
    for (const std::size_t a : q.artifacts) {
        queryArtifacts.push_back(artifacts_[a]);
    }
    std::vector<alm::Item> roots;
    for (const NodeRef& ref : q.roots) {
        roots.push_back(node(ref));
    }
    std::vector<alm::Item> leaves;
    for (const NodeRef& ref : q.leaves) {
        leaves.push_back(node(ref));
    }
    std::vector<alm::Relationship> queryRelationships;
    queryRelationships.reserve(q.relationships.size());
    for (const std::size_t r : q.relationships) {
        queryRelationships.push_back(relationships_[r]);
    }
    query_ = alm::gdb::QueryResult(std::move(queryArtifacts), std::move(roots), std::move(leaves),
                                   std::move(queryRelationships));
    queryArtifacts_ = q.artifacts;
    answers_ = std::move(description.interpreter);
}

// The pointer refers to the graph's own id list, which does not change after construction, so it
// is valid for as long as the graph.
const std::string* ModelGraph::findId(const alm::Item& item) const
{
    const auto it = nodeIndex_.find(item.getImpl().get());
    return it == nodeIndex_.end() ? nullptr : &ids_[it->second];
}

alm::Artifact ModelGraph::findArtifact(const std::string& id) const
{
    const auto it = artifactIndex_.find(id);
    return it == artifactIndex_.end() ? alm::Artifact() : artifacts_[it->second];
}

const std::u16string* ModelGraph::findScript(const std::u16string& key) const
{
    const auto it = scripts_.find(key);
    return it == scripts_.end() ? nullptr : &it->second;
}

const std::u16string& ModelGraph::getScriptKey(std::size_t index) const
{
    // Throws std::out_of_range for an artifact without a script.
    return scriptKeys_.at(index);
}

// The answers are keyed by artifact position, so the id is first translated to its index. An
// unknown function, an unknown id and a missing entry all give nullopt, while a recorded 0 is
// returned as a value.
std::optional<std::uint64_t> ModelGraph::findAnswer(const std::string& function, const std::string& id) const
{
    const auto table = answers_.find(function);
    const auto artifact = artifactIndex_.find(id);
    if (table == answers_.end() || artifact == artifactIndex_.end()) {
        return std::nullopt;
    }
    const auto answer = table->second.find(artifact->second);
    return answer == table->second.end() ? std::nullopt : std::optional<std::uint64_t>(answer->second);
}

} // namespace qddash
