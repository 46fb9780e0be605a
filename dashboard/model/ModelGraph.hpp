#pragma once

#include "dashboard/model/IdIndex.hpp"
#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/rows/NodeIndex.hpp"
#include "host/alm/Artifact.hpp"
#include "host/alm/Database.hpp"
#include "host/alm/Item.hpp"
#include "host/alm/Relationship.hpp"
#include "host/alm/gdb/QueryResult.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qddash {

// A model description loaded into the host's artifact database: the
// artifacts, items and relationships in file order, the graph query, the
// scripts by their lookup key and the interpreter's recorded answers.
class ModelGraph {
public:
    // Loads `description` as the reader gives it, every fault of the model
    // found there (the scripts' keys too), so that loading it cannot fail on
    // the model; one made otherwise may still be refused by a model error
    // naming `fileName` (a text that is not UTF-8, too many nodes).
    ModelGraph(ModelDescription description, const std::string& fileName);

    ModelGraph(const ModelGraph&) = delete;
    ModelGraph& operator=(const ModelGraph&) = delete;

    const alm::gdb::QueryResult& getQuery() const { return query_; }
    // In file order.
    const std::vector<alm::Artifact>& getArtifacts() const
    {
        return artifactsInQuery_ ? query_.getArtifacts() : artifacts_;
    }
    const std::vector<alm::Relationship>& getRelationships() const
    {
        return relationshipsInQuery_ ? query_.getRelationships() : relationships_;
    }
    // Indices of the query's artifacts, in query order.
    const std::vector<std::size_t>& getQueryArtifacts() const { return queryArtifacts_; }
    // Indices of the artifacts that have code or a script, in file order.
    const std::vector<std::size_t>& getCodeArtifacts() const { return codeArtifacts_; }

    const std::string& getArtifactId(std::size_t index) const { return ids_[index]; }
    // Artifacts and items: node indices run from 0 to this, exclusive.
    std::size_t getNodeCount() const { return ids_.size(); }
    // The id of node `node`; null for noNode.
    const std::string* getNodeId(NodeIndex node) const { return node == noNode ? nullptr : &ids_[node]; }
    // The node `item` is, or noNode for the empty item and for an item of
    // another database. Constant time: the index is kept with the item.
    NodeIndex findNode(const alm::Item& item) const { return findNode(item.getImpl().get()); }
    // The same for an artifact, without making an item handle of it.
    NodeIndex findNode(const alm::Artifact& artifact) const { return findNode(artifact.getImpl().get()); }
    // The id of `item` in the description; null where findNode gives noNode.
    const std::string* findId(const alm::Item& item) const { return getNodeId(findNode(item)); }
    // The artifact with id `id`, or the empty artifact.
    alm::Artifact findArtifact(const std::string& id) const;

    // The script whose lookup key (file stem, ":", address) is `key`, or null.
    const std::u16string* findScript(const std::u16string& key) const;
    // The lookup key of artifact `index`'s script; throws std::out_of_range
    // when it has none.
    const std::u16string& getScriptKey(std::size_t index) const;

    // The recorded answer of `function` for artifact `id`, if there is one.
    std::optional<std::uint64_t> findAnswer(const std::string& function, const std::string& id) const;
    // The recorded answers of `function` by artifact index, or null.
    const std::map<std::size_t, std::uint64_t>* findAnswers(const std::string& function) const;
    const std::map<std::string, std::map<std::size_t, std::uint64_t>>& getAnswers() const { return answers_; }

private:
    NodeIndex findNode(const alm::Item::Impl* object) const;
    std::optional<std::size_t> findArtifactIndex(const std::string& id) const;

    alm::Database database_;
    std::vector<alm::Artifact> artifacts_;
    std::vector<alm::Item> items_;
    std::vector<alm::Relationship> relationships_;
    alm::gdb::QueryResult query_;
    std::vector<std::size_t> queryArtifacts_;
    std::vector<std::size_t> codeArtifacts_;
    // Artifact ids, then item ids.
    std::vector<std::string> ids_;
    // Each node's index is kept with its object in the database (the host
    // index); the artifacts' indices by id here.
    IdIndex artifactsById_;
    // Empty where the query holds the same list.
    bool artifactsInQuery_ = false;
    bool relationshipsInQuery_ = false;
    std::unordered_map<std::u16string, std::u16string> scripts_;
    // By artifact index, ascending: the key in scripts_.
    std::vector<std::pair<std::size_t, const std::u16string*>> scriptKeys_;
    std::map<std::string, std::map<std::size_t, std::uint64_t>> answers_;
};

} // namespace qddash
