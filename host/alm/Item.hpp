#pragma once

#include "host/alm/MetaClass.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace alm {

class Relationship;
class Database;
namespace detail {
struct Store;
}

// A graph node of the artifact database: a reference-counted handle to an
// implementation object. Handles are equal when they share that object; a
// default-constructed handle is empty.
class Item {
public:
    class Impl;

    Item() = default;
    explicit Item(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) { }

    // Throws std::logic_error on an empty handle.
    Impl* operator->() const;
    bool isEmpty() const { return impl_ == nullptr; }
    explicit operator bool() const { return impl_ != nullptr; }
    const std::shared_ptr<Impl>& getImpl() const { return impl_; }

    static const MetaClass& metaClass();

    friend bool operator==(const Item& a, const Item& b) { return a.impl_ == b.impl_; }
    friend bool operator!=(const Item& a, const Item& b) { return a.impl_ != b.impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

class Item::Impl {
public:
    explicit Impl(const MetaClass& metaClass) : metaClass_(&metaClass) { }
    virtual ~Impl();

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    const MetaClass& getMetaClass() const { return *metaClass_; }

    // The relationships whose destination is this item, in the order in which
    // they were added to the database. The database keeps them as references
    // into its relationship store and resolves them here, as they are read.
    // Throws std::logic_error when the database no longer exists.
    std::vector<Relationship> getIncomingRelationships() const;

    // The same relationships appended to `out` as pointers to the database's
    // own handles, so that no handle is copied. They stay valid until the
    // next relationship is added to the database or the database goes.
    // Throws std::logic_error when the database no longer exists.
    void appendIncomingRelationships(std::vector<const Relationship*>& out) const;

    // The number the database's owner keeps with the item (Database::
    // setHostIndex), such as the item's place in its own tables; the
    // database itself never reads it. noHostIndex until it is set.
    static constexpr std::uint32_t noHostIndex = UINT32_MAX;
    std::uint32_t getHostIndex() const { return hostIndex_; }

private:
    friend class Database;

    const MetaClass* metaClass_;
    std::weak_ptr<detail::Store> store_;
    // The first incoming relationship inline, as most items have one; the
    // others, if any, after it.
    static constexpr std::uint32_t noIncoming = UINT32_MAX;
    std::uint32_t firstIncoming_ = noIncoming;
    // Beside firstIncoming_, in what would otherwise be padding.
    std::uint32_t hostIndex_ = noHostIndex;
    std::unique_ptr<std::vector<std::uint32_t>> moreIncoming_;
};

} // namespace alm
