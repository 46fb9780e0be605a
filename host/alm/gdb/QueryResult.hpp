#pragma once

#include "host/alm/Artifact.hpp"
#include "host/alm/Item.hpp"
#include "host/alm/Relationship.hpp"

#include <memory>
#include <vector>

namespace alm::gdb {

// The result of a graph query: its artifacts, root and leaf items and
// relationships, each in a fixed order. A reference-counted handle; copies
// share the same result.
class QueryResult {
public:
    QueryResult();
    QueryResult(std::vector<Artifact> artifacts, std::vector<Item> rootItems, std::vector<Item> leafItems,
                std::vector<Relationship> relationships);

    const std::vector<Artifact>& getArtifacts() const { return impl_->artifacts; }
    const std::vector<Item>& getRootItems() const { return impl_->rootItems; }
    const std::vector<Item>& getLeafItems() const { return impl_->leafItems; }
    const std::vector<Relationship>& getRelationships() const { return impl_->relationships; }

private:
    struct Impl {
        std::vector<Artifact> artifacts;
        std::vector<Item> rootItems;
        std::vector<Item> leafItems;
        std::vector<Relationship> relationships;
    };
    std::shared_ptr<const Impl> impl_;
};

} // namespace alm::gdb
