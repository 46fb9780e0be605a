#pragma once

#include "host/alm/Item.hpp"
#include "host/alm/Uuid.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace alm {

// An artifact of the database (a model file, a subsystem, a TELVAR
// function, ...): an item class with a type, an address and a UUID.
class Artifact {
public:
    class Impl;

    Artifact() = default;
    explicit Artifact(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) { }

    // Throws std::logic_error on an empty handle.
    Impl* operator->() const;
    bool isEmpty() const { return impl_ == nullptr; }
    explicit operator bool() const { return impl_ != nullptr; }
    const std::shared_ptr<Impl>& getImpl() const { return impl_; }

    // The same object, seen as an item.
    operator Item() const; // NOLINT(google-explicit-constructor)

    static const MetaClass& metaClass();

    // The framework's down-cast: `item` as an artifact when its meta class
    // conforms to metaClass(), else the empty artifact.
    static Artifact cast(const Item& item);

    friend bool operator==(const Artifact& a, const Artifact& b) { return a.impl_ == b.impl_; }
    friend bool operator!=(const Artifact& a, const Artifact& b) { return a.impl_ != b.impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

class Artifact::Impl : public Item::Impl {
public:
    Impl(const MetaClass& metaClass, std::string type, std::u16string address, const Uuid& uuid);
    ~Impl() override;

    const std::string& getType() const { return type_; }
    const std::u16string& getAddress() const { return address_; }
    const Uuid& getUUID() const { return uuid_; }

    // The artifact that contains this one, or the empty artifact.
    virtual Artifact getParentArtifact() const;

    // The TELVAR code the database holds for this artifact, if any.
    const std::optional<std::u16string>& getCode() const;

private:
    friend class Database;

    std::string type_;
    std::u16string address_;
    Uuid uuid_;
    std::weak_ptr<Impl> parent_;
    // Allocated for the few artifacts that have code, and then kept, so that
    // a reference getCode gave stays valid when the code is set again.
    std::unique_ptr<std::optional<std::u16string>> code_;
};

} // namespace alm

template <>
struct std::hash<alm::Artifact> {
    std::size_t operator()(const alm::Artifact& artifact) const noexcept
    {
        return artifact.isEmpty() ? 0 : alm::UuidHasher {}(artifact.getImpl()->getUUID());
    }
};
