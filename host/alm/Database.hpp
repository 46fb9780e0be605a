#pragma once

#include "host/alm/Artifact.hpp"
#include "host/alm/Item.hpp"
#include "host/alm/Relationship.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace alm {

namespace detail {
struct Store;
}

// An in-memory artifact database. Items hold only a weak reference to it:
// reading the incoming relationships of an item whose database is gone
// throws instead of reading freed memory.
class Database {
public:
    Database();
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A new artifact. Without `uuid`, a UUID unique in the process is made.
    // `metaClass` must conform to Artifact::metaClass().
    Artifact addArtifact(std::string type, std::u16string address = {}, std::optional<Uuid> uuid = {},
                         const MetaClass& metaClass = Artifact::metaClass());

    // A new item that is not an artifact. `metaClass` must not conform to
    // Artifact::metaClass().
    Item addItem(const MetaClass& metaClass = Item::metaClass());

    // A relationship from `source` (the parent) to `destination` (the child);
    // it becomes the last incoming relationship of `destination`. Both items
    // must belong to this database.
    Relationship addRelationship(const Item& source, const Item& destination, std::uint32_t kind = 1,
                                 bool connected = true);

    // `parent` is what `child`'s getParentArtifact answers from now on.
    void setParent(const Artifact& child, const Artifact& parent);
    void setCode(const Artifact& artifact, std::u16string code);
    // `index` is what `item`'s getHostIndex answers from now on. Set it
    // before the item is shared with other threads: it is a plain field.
    void setHostIndex(const Item& item, std::uint32_t index);

    // Whether `object` is an item of this database.
    bool holds(const Item::Impl& object) const;
    // Room for `count` relationships in all, for a caller that knows how many it adds.
    void reserveRelationships(std::size_t count);
    std::size_t getRelationshipCount() const;

private:
    void checkOwned(const Item& item, const char* operation, const char* role) const;

    std::shared_ptr<detail::Store> store_;
};

} // namespace alm
