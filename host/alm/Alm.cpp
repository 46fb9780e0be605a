/*
 * Implements an in-memory graph of artifacts and other items joined by directed relationships.
 * Handles share ownership of their objects, while the database owns one store that holds the
 * relationships. Objects refer to that store weakly and keep the indexes of their incoming
 * relationships, so following these needs a living database. Changes go through Database, which
 * first checks that the objects given to it are its own. The file also makes, parses and prints
 * the UUIDs that identify artifacts.
 */
#include "host/alm/Artifact.hpp"
#include "host/alm/Database.hpp"
#include "host/alm/Item.hpp"
#include "host/alm/Relationship.hpp"
#include "host/alm/Uuid.hpp"
#include "host/alm/gdb/QueryResult.hpp"

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace alm {

namespace detail {
struct Store {
    // Objects keep positions in this vector, so entries must not be removed or reordered;
    // appending is fine.
    std::vector<Relationship> relationships;
};
} // namespace detail

// ---- meta classes ----------------------------------------------------------

const MetaClass& Item::metaClass()
{
    // Built on first use, which also lets a derived class name its base safely whatever the order
    // of static initialization.
    static const MetaClass m("alm::Item", nullptr);
    return m;
}

const MetaClass& Artifact::metaClass()
{
    static const MetaClass m("alm::Artifact", &Item::metaClass());
    return m;
}

const MetaClass& Relationship::metaClass()
{
    static const MetaClass m("alm::Relationship", nullptr);
    return m;
}

// ---- handles ---------------------------------------------------------------

Item::Impl* Item::operator->() const
{
    // An empty handle has no object behind it, so this throws instead of giving a null pointer to
    // dereference.
    if (!impl_) {
        throw std::logic_error("alm::Item: access through an empty handle");
    }
    return impl_.get();
}

Artifact::Impl* Artifact::operator->() const
{
    if (!impl_) {
        throw std::logic_error("alm::Artifact: access through an empty handle");
    }
    return impl_.get();
}

Relationship::Impl* Relationship::operator->() const
{
    if (!impl_) {
        throw std::logic_error("alm::Relationship: access through an empty handle");
    }
    return impl_.get();
}

Artifact::operator Item() const
{
    // The new handle shares ownership of the same object; an empty artifact becomes an empty item.
    return Item(std::static_pointer_cast<Item::Impl>(impl_));
}

Artifact Artifact::cast(const Item& item)
{
    // The static cast below is sound because addArtifact() and addItem() keep the meta class in
    // step with the object's real type.
    if (item.isEmpty() || !item.getImpl()->getMetaClass().conformsTo(metaClass())) {
        return Artifact();
    }
    return Artifact(std::static_pointer_cast<Artifact::Impl>(item.getImpl()));
}

Item::Impl::~Impl() = default;

std::vector<Relationship> Item::Impl::getIncomingRelationships() const
{
    std::vector<Relationship> out;
    // Tested before the store is locked, so an item without incoming relationships gives an empty
    // list even after its database is gone.
    if (firstIncoming_ == noIncoming) {
        return out;
    }
    const std::shared_ptr<detail::Store> store = store_.lock();
    if (!store) {
        throw std::logic_error("alm::Item: the artifact database of this item no longer exists");
    }
    out.reserve(1 + (moreIncoming_ ? moreIncoming_->size() : 0));
    out.emplace_back(store->relationships.at(firstIncoming_));
    if (moreIncoming_) {
        for (const std::uint32_t index : *moreIncoming_) {
            out.emplace_back(store->relationships.at(index));
        }
    }
    return out;
}

// Appends to `out` without clearing it and hands out pointers into the store's vector. They dangle
// once the database is destroyed or addRelationship() makes the vector grow beyond its capacity;
// getIncomingRelationships() returns handles instead.
void Item::Impl::appendIncomingRelationships(std::vector<const Relationship*>& out) const
{
    if (firstIncoming_ == noIncoming) {
        return;
    }
    const std::shared_ptr<detail::Store> store = store_.lock();
    if (!store) {
        throw std::logic_error("alm::Item: the artifact database of this item no longer exists");
    }
    out.push_back(&store->relationships.at(firstIncoming_));
    if (moreIncoming_) {
        for (const std::uint32_t index : *moreIncoming_) {
            out.push_back(&store->relationships.at(index));
        }
    }
}

Artifact::Impl::Impl(const MetaClass& metaClass, std::string type, std::u16string address, const Uuid& uuid)
    : Item::Impl(metaClass), type_(std::move(type)), address_(std::move(address)), uuid_(uuid)
{
}

Artifact::Impl::~Impl() = default;

const std::optional<std::u16string>& Artifact::Impl::getCode() const
{
    // Gives artifacts without code something lasting to refer to, since the method returns a
    // reference.
    static const std::optional<std::u16string> noCode;
    return code_ ? *code_ : noCode;
}

Artifact Artifact::Impl::getParentArtifact() const
{
    // The link to the parent is weak: a child does not keep its parent alive, and gets an empty
    // artifact when the parent is gone or was not set.
    return Artifact(parent_.lock());
}

// ---- UUIDs -----------------------------------------------------------------

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::uint64_t fnv1a(std::string_view text, std::uint64_t seed)
{
    std::uint64_t h = seed;
    for (const char c : text) {
        // Without the cast a byte from 0x80 up could be sign-extended and flip the upper bits of
        // the hash as well.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Spreads a change in one bit over the whole word. Each step can be undone, so different inputs
// give different results; 0 stays 0.
std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 33U;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33U;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33U;
    return x;
}

Uuid fromWords(std::uint64_t hi, std::uint64_t lo)
{
    Uuid::Bytes b {};
    for (int i = 0; i < 8; ++i) {
        // The highest byte goes first, so the UUID does not depend on the machine's byte order.
        b[i] = static_cast<std::uint8_t>(hi >> (56 - 8 * i));
        b[8 + i] = static_cast<std::uint8_t>(lo >> (56 - 8 * i));
    }
    // These two lines overwrite 6 of the 128 bits, so words that differ just there give the same
    // UUID.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0FU) | 0x80U); // version 8
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3FU) | 0x80U); // RFC variant
    return Uuid(b);
}

} // namespace

// Hyphens are skipped wherever they stand and either letter case is taken. The version and variant
// bits are not checked.
Uuid Uuid::fromString(std::string_view text)
{
    Bytes b {};
    std::size_t digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-') {
            continue;
        }
        const int v = hexValue(c);
        if (v < 0) {
            throw std::invalid_argument("invalid UUID \"" + std::string(text) + "\": '" + std::string(1, c)
                                        + "' at offset " + std::to_string(i) + " is not a hexadecimal digit");
        }
        // Must come before the write below: a 33rd digit would land in b[16], past the end.
        if (digits == 32) {
            throw std::invalid_argument("invalid UUID \"" + std::string(text) + "\": more than 32 hexadecimal digits");
        }
        // The first digit of a pair fills the upper half of the byte: "a7" gives 0xA0, then 0xA7.
        b[digits / 2] = static_cast<std::uint8_t>(b[digits / 2] | (v << ((digits % 2 == 0) ? 4 : 0)));
        ++digits;
    }
    if (digits != 32) {
        throw std::invalid_argument("invalid UUID \"" + std::string(text) + "\": " + std::to_string(digits)
                                    + " hexadecimal digits, expected 32");
    }
    return Uuid(b);
}

Uuid Uuid::fromName(std::string_view name)
{
    // Hashing the name from two different seeds gives the two halves. Nothing else goes in, so a
    // name has the same UUID in every run.
    return fromWords(mix(fnv1a(name, 0xcbf29ce484222325ULL)), mix(fnv1a(name, 0x84222325cbf29ce4ULL) + 1));
}

std::string Uuid::toString() const
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in
        // all.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            s += '-';
        }
        s += digits[bytes_[i] >> 4U];
        s += digits[bytes_[i] & 0x0FU];
    }
    return s;
}

std::size_t UuidHasher::operator()(const Uuid& uuid) const noexcept
{
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
    std::memcpy(&hi, uuid.bytes().data(), 8);
    std::memcpy(&lo, uuid.bytes().data() + 8, 8);
    // Mixing `lo` first keeps equal halves from cancelling out to 0. The words are read in the
    // machine's byte order, so the hash should not be stored or exchanged.
    return static_cast<std::size_t>(mix(hi ^ mix(lo)));
}

// ---- query result ----------------------------------------------------------

namespace gdb {

// Even a default result gets an Impl, with empty lists, so impl_ is not null.
QueryResult::QueryResult() : impl_(std::make_shared<const Impl>())
{
}

QueryResult::QueryResult(std::vector<Artifact> artifacts, std::vector<Item> rootItems, std::vector<Item> leafItems,
                         std::vector<Relationship> relationships)
    : impl_(std::make_shared<const Impl>(
        Impl {std::move(artifacts), std::move(rootItems), std::move(leafItems), std::move(relationships)}))
{
}

} // namespace gdb

// ---- database --------------------------------------------------------------

Database::Database() : store_(std::make_shared<detail::Store>())
{
}

// Handles may outlive the database. Their objects remain, but asking one that has incoming
// relationships for them then throws.
Database::~Database() = default;

Artifact Database::addArtifact(std::string type, std::u16string address, std::optional<Uuid> uuid,
                               const MetaClass& metaClass)
{
    if (!metaClass.conformsTo(Artifact::metaClass())) {
        throw std::invalid_argument("Database::addArtifact: meta class \"" + metaClass.getName()
                                    + "\" is not an artifact class");
    }
    // A UUID made here depends on the store's address and a counter shared by all databases of the
    // process, so it can differ from run to run. Pass one, for example from Uuid::fromName(),
    // where it must be repeatable.
    if (!uuid) {
        static std::atomic<std::uint64_t> counter {0};
        const std::uint64_t n = ++counter;
        uuid = fromWords(mix(reinterpret_cast<std::uintptr_t>(store_.get())), mix(n) ^ n);
    }
    auto impl = std::make_shared<Artifact::Impl>(metaClass, std::move(type), std::move(address), *uuid);
    // The link runs from the artifact to the store. The store gets no reference back, so the
    // caller's handle is what keeps a new artifact alive.
    impl->store_ = store_;
    return Artifact(std::move(impl));
}

Item Database::addItem(const MetaClass& metaClass)
{
    // An artifact class on a plain Item::Impl would let Artifact::cast() treat it as an object it
    // is not.
    if (metaClass.conformsTo(Artifact::metaClass())) {
        throw std::invalid_argument("Database::addItem: meta class \"" + metaClass.getName()
                                    + "\" is an artifact class; use addArtifact");
    }
    auto impl = std::make_shared<Item::Impl>(metaClass);
    impl->store_ = store_;
    return Item(std::move(impl));
}

void Database::checkOwned(const Item& item, const char* operation, const char* role) const
{
    // The empty case has to be ruled out first, because holds() below needs an object.
    if (item.isEmpty()) {
        throw std::invalid_argument(std::string("Database::") + operation + ": " + role + " is empty");
    }
    if (!holds(*item.getImpl())) {
        throw std::invalid_argument(std::string("Database::") + operation + ": " + role
                                    + " belongs to another database");
    }
}

Relationship Database::addRelationship(const Item& source, const Item& destination, std::uint32_t kind, bool connected)
{
    checkOwned(source, "addRelationship", "source");
    checkOwned(destination, "addRelationship", "destination");
    // Positions are kept in 32 bits; this bound makes 4294967294 the highest one.
    if (store_->relationships.size() >= UINT32_MAX) {
        throw std::length_error("Database::addRelationship: too many relationships");
    }
    auto impl = std::make_shared<Relationship::Impl>(source, destination, kind, connected);
    const auto index = static_cast<std::uint32_t>(store_->relationships.size());
    store_->relationships.emplace_back(impl);
    Item::Impl& target = *destination.getImpl();
    // The first position sits in the object itself and a vector is allocated from the second on,
    // which saves memory where items have one incoming relationship. Positions 3, 7 and 9 are kept
    // as 3 and {7, 9}, in the order they were added.
    if (target.firstIncoming_ == Item::Impl::noIncoming) {
        target.firstIncoming_ = index;
    } else {
        if (!target.moreIncoming_) {
            target.moreIncoming_ = std::make_unique<std::vector<std::uint32_t>>();
        }
        target.moreIncoming_->push_back(index);
    }
    return Relationship(std::move(impl));
}

void Database::setParent(const Artifact& child, const Artifact& parent)
{
    checkOwned(child, "setParent", "child");
    // An empty parent is allowed and removes the link.
    if (!parent.isEmpty()) {
        checkOwned(parent, "setParent", "parent");
    }
    child.getImpl()->parent_ = parent.getImpl();
}

void Database::setCode(const Artifact& artifact, std::u16string code)
{
    checkOwned(artifact, "setCode", "artifact");
    std::unique_ptr<std::optional<std::u16string>>& slot = artifact.getImpl()->code_;
    // The slot is allocated when code is first set and reused later, so a reference from getCode()
    // taken after that sees the new text.
    if (!slot) {
        slot = std::make_unique<std::optional<std::u16string>>();
    }
    *slot = std::move(code);
}

void Database::setHostIndex(const Item& item, std::uint32_t index)
{
    checkOwned(item, "setHostIndex", "item");
    item.getImpl()->hostIndex_ = index;
}

// Neither pointer ordering before the other means that both share one control block. The weak
// pointer keeps that block allocated, so an item of a destroyed database cannot be mistaken for
// one of a newer database.
bool Database::holds(const Item::Impl& object) const
{
    // Compared by owner, so that no share of the store is taken and let go.
    return !object.store_.owner_before(store_) && !store_.owner_before(object.store_);
}

// Calling this before a bulk load avoids repeated reallocation, and keeps pointers into the vector
// valid until `count` is exceeded.
void Database::reserveRelationships(std::size_t count)
{
    store_->relationships.reserve(count);
}

std::size_t Database::getRelationshipCount() const
{
    return store_->relationships.size();
}

} // namespace alm
