#pragma once

#include "host/alm/Artifact.hpp"
#include "host/alm/Database.hpp"
#include "host/alm/Item.hpp"
#include "host/alm/Relationship.hpp"
#include "host/alm/gdb/QueryResult.hpp"
#include "tools/qd-dashboard/ModelDescription.hpp"

#include <cstddef>
#include <cstdint>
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
    // Throws ModelError naming `fileName` when two scripts share a lookup key
    // or a parent's address cannot be made a native path.
    ModelGraph(ModelDescription description, const std::string& fileName);

    ModelGraph(const ModelGraph&) = delete;
    ModelGraph& operator=(const ModelGraph&) = delete;

    const alm::gdb::QueryResult& getQuery() const { return query_; }
    const std::vector<alm::Artifact>& getArtifacts() const { return artifacts_; }
    const std::vector<alm::Relationship>& getRelationships() const { return relationships_; }
    // Indices of the query's artifacts, in query order.
    const std::vector<std::size_t>& getQueryArtifacts() const { return queryArtifacts_; }
    // Indices of the artifacts that have code or a script, in file order.
    const std::vector<std::size_t>& getCodeArtifacts() const { return codeArtifacts_; }

    const std::string& getArtifactId(std::size_t index) const { return ids_[index]; }
    // The id of `item` in the description; null for the empty item and for
    // an item of another database.
    const std::string* findId(const alm::Item& item) const;
    // The artifact with id `id`, or the empty artifact.
    alm::Artifact findArtifact(const std::string& id) const;

    // The script whose lookup key (file stem, ":", address) is `key`, or null.
    const std::u16string* findScript(const std::u16string& key) const;
    // The lookup key of artifact `index`'s script.
    const std::u16string& getScriptKey(std::size_t index) const;

    // The recorded answer of `function` for artifact `id`, if there is one.
    std::optional<std::uint64_t> findAnswer(const std::string& function, const std::string& id) const;
    const std::map<std::string, std::map<std::size_t, std::uint64_t>>& getAnswers() const { return answers_; }

private:
    alm::Database database_;
    std::vector<alm::Artifact> artifacts_;
    std::vector<alm::Item> items_;
    std::vector<alm::Relationship> relationships_;
    alm::gdb::QueryResult query_;
    std::vector<std::size_t> queryArtifacts_;
    std::vector<std::size_t> codeArtifacts_;
    // Artifact ids, then item ids.
    std::vector<std::string> ids_;
    std::unordered_map<const alm::Item::Impl*, std::size_t> nodeIndex_;
    std::unordered_map<std::string, std::size_t> artifactIndex_;
    std::unordered_map<std::u16string, std::u16string> scripts_;
    std::unordered_map<std::size_t, std::u16string> scriptKeys_;
    std::map<std::string, std::map<std::size_t, std::uint64_t>> answers_;
};

} // namespace qddash
