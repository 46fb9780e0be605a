/*
 * Fills an alm::Database with artifacts, items and relationships that tests refer to by name, and
 * assembles queries from those names. Creating something records its handle under its name, and
 * edges and queries look the names up again, so both ends must be made before an edge can join
 * them. Artifacts and relationships are also kept in creation order, which supplies a query's
 * defaults. A repeated or unknown name throws std::invalid_argument.
 */
#include "support/GraphBuilder.hpp"

#include "host/foundation/i18n/ustring.hpp"

#include <stdexcept>

namespace qdtest {

alm::Artifact GraphBuilder::artifact(const std::string& name, const std::string& type)
{
    return artifactAt(name, fl::i18n::utf8_to_ustring(name), type);
}

alm::Artifact GraphBuilder::artifactAt(const std::string& name, const std::u16string& address, const std::string& type)
{
    // Artifacts and plain items share one set of names. Checking before the insertion keeps a
    // rejected name from leaving an unnamed artifact in the database.
    if (items_.count(name) != 0) {
        throw std::invalid_argument("GraphBuilder: duplicate name " + name);
    }
    alm::Artifact a = db_.addArtifact(type, address);
    items_.emplace(name, a);
    artifacts_.push_back(a);
    return a;
}

alm::Item GraphBuilder::item(const std::string& name)
{
    if (items_.count(name) != 0) {
        throw std::invalid_argument("GraphBuilder: duplicate name " + name);
    }
    alm::Item i = db_.addItem();
    items_.emplace(name, i);
    return i;
}

alm::Relationship GraphBuilder::edge(const std::string& parent, const std::string& child, std::uint32_t kind,
                                     bool connected)
{
    // Both names are resolved before the database is called, so an unknown one adds nothing.
    alm::Relationship r = db_.addRelationship(itemOf(parent), itemOf(child), kind, connected);
    // The position in this list is the index that query() takes, so the first edge made is 0.
    relationships_.push_back(r);
    return r;
}

alm::Item GraphBuilder::itemOf(const std::string& name) const
{
    const auto it = items_.find(name);
    if (it == items_.end()) {
        throw std::invalid_argument("GraphBuilder: unknown name " + name);
    }
    return it->second;
}

alm::Artifact GraphBuilder::artifactOf(const std::string& name) const
{
    alm::Artifact a = alm::Artifact::cast(itemOf(name));
    if (a.isEmpty()) {
        throw std::invalid_argument("GraphBuilder: " + name + " is not an artifact");
    }
    return a;
}

alm::gdb::QueryResult GraphBuilder::query(const std::vector<std::string>& roots, const std::vector<std::string>& leaves,
                                          const std::vector<std::string>& artifacts,
                                          const std::vector<std::size_t>* relationships) const
{
    std::vector<alm::Artifact> qa;
    if (artifacts.empty()) {
        qa = artifacts_;
    } else {
        for (const std::string& n : artifacts) {
            qa.push_back(artifactOf(n));
        }
    }
    std::vector<alm::Item> qr;
    for (const std::string& n : roots) {
        qr.push_back(itemOf(n));
    }
    std::vector<alm::Item> ql;
    for (const std::string& n : leaves) {
        ql.push_back(itemOf(n));
    }
    std::vector<alm::Relationship> qrel;
    // Only a null pointer means every relationship; a pointer to an empty vector gives a query
    // with none. An empty artifact list, by contrast, selects all artifacts.
    if (relationships == nullptr) {
        qrel = relationships_;
    } else {
        for (const std::size_t i : *relationships) {
            // An index past the last edge throws std::out_of_range.
            qrel.push_back(relationships_.at(i));
        }
    }
    return alm::gdb::QueryResult(std::move(qa), std::move(qr), std::move(ql), std::move(qrel));
}

std::string GraphBuilder::nameOf(const alm::Item& item) const
{
    if (item.isEmpty()) {
        return "<empty>";
    }
    for (const auto& [name, i] : items_) {
        if (i == item) {
            return name;
        }
    }
    // Reached by a non-empty item that was not made through this builder's own methods, such as
    // one added directly through database().
    return "<foreign>";
}

std::vector<std::string> GraphBuilder::namesOf(const std::vector<alm::Artifact>& artifacts) const
{
    std::vector<std::string> out;
    out.reserve(artifacts.size());
    for (const alm::Artifact& a : artifacts) {
        out.push_back(nameOf(a));
    }
    return out;
}

} // namespace qdtest
