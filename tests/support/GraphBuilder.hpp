#pragma once

#include "host/alm/Database.hpp"
#include "host/alm/gdb/QueryResult.hpp"

#include <map>
#include <string>
#include <vector>

namespace qdtest {

// Builds small artifact graphs by name for tests: artifacts and items are
// named, their address is their name, and the query lists what it is told.
class GraphBuilder {
public:
    // An artifact of `type` whose address is `name`.
    alm::Artifact artifact(const std::string& name, const std::string& type = "qd_subsystem");
    // An artifact of `type` named `name` whose address is `address`.
    alm::Artifact artifactAt(const std::string& name, const std::u16string& address,
                             const std::string& type = "qd_subsystem");
    // A reference artifact (type "qd_ref").
    alm::Artifact ref(const std::string& name) { return artifact(name, "qd_ref"); }
    // An item that is not an artifact.
    alm::Item item(const std::string& name);
    // A relationship from `parent` to `child`, which must exist.
    alm::Relationship edge(const std::string& parent, const std::string& child, std::uint32_t kind = 1,
                           bool connected = true);

    alm::Item itemOf(const std::string& name) const;
    alm::Artifact artifactOf(const std::string& name) const;

    // A query over the named items; `artifacts` empty means every artifact in
    // creation order, and every relationship is listed unless `relationships`
    // gives their indices.
    alm::gdb::QueryResult query(const std::vector<std::string>& roots, const std::vector<std::string>& leaves,
                                const std::vector<std::string>& artifacts = {},
                                const std::vector<std::size_t>* relationships = nullptr) const;

    // The name of an item made here, "<empty>" for the empty item.
    std::string nameOf(const alm::Item& item) const;
    std::vector<std::string> namesOf(const std::vector<alm::Artifact>& artifacts) const;

    alm::Database& database() { return db_; }

private:
    alm::Database db_;
    std::map<std::string, alm::Item> items_;
    std::vector<alm::Artifact> artifacts_;
    std::vector<alm::Relationship> relationships_;
};

} // namespace qdtest
