#pragma once

#include "host/alm/Item.hpp"

#include <cstdint>
#include <memory>

namespace alm {

// An edge of the artifact graph from a parent (source) to a child
// (destination), with a kind code and a connected flag.
class Relationship {
public:
    class Impl;

    Relationship() = default;
    explicit Relationship(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) { }

    // Throws std::logic_error on an empty handle.
    Impl* operator->() const;
    bool isEmpty() const { return impl_ == nullptr; }
    explicit operator bool() const { return impl_ != nullptr; }
    const std::shared_ptr<Impl>& getImpl() const { return impl_; }

    static const MetaClass& metaClass();

    friend bool operator==(const Relationship& a, const Relationship& b) { return a.impl_ == b.impl_; }
    friend bool operator!=(const Relationship& a, const Relationship& b) { return a.impl_ != b.impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

class Relationship::Impl {
public:
    Impl(Item source, Item destination, std::uint32_t kind, bool connected)
        : source_(std::move(source)), destination_(std::move(destination)), kind_(kind), connected_(connected)
    {
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() = default;

    const Item& getSourceItem() const { return source_; }
    const Item& getDestinationItem() const { return destination_; }
    bool getIsConnected() const { return connected_; }
    std::uint32_t getKind() const { return kind_; }

private:
    Item source_;
    Item destination_;
    std::uint32_t kind_;
    bool connected_;
};

} // namespace alm
