#include "dashboard/model/ModelDescription.hpp"

#include "dashboard/model/DefaultQuery.hpp"
#include "dashboard/model/JsonPath.hpp"
#include "dashboard/model/LexedWalk.hpp"
#include "dashboard/model/ModelBuilder.hpp"
#include "dashboard/model/ModelText.hpp"
#include "dashboard/model/OnDemandWalk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace qddash {
namespace {

using Path = JsonPath;
using Reader = ModelFaults;

std::string quoted(const std::string& text)
{
    return JsonPath::quote(text);
}

// Resolves ids to nodes through open-addressed tables of node numbers
// hashed by id (and artifacts' by uuid): eight bytes a slot (four for a
// uuid's), at most half of them in use, where a hash map of the ids would
// hold a copy of each.
class Resolver {
public:
    Resolver(const Reader& reader, const std::deque<ArtifactDescription>& artifacts,
             const std::vector<std::string>& items)
        : reader_(reader), artifacts_(artifacts), items_(items)
    {
    }

    // Enters the ids and refuses the first node, in file order (artifacts,
    // then items), that repeats an earlier node's id or an earlier
    // artifact's uuid; at one artifact the id is checked first.
    void ids()
    {
        const std::size_t count = artifacts_.size() + items_.size();
        if (count >= UINT32_MAX) {
            reader_.fail(Path().field("artifacts"), "more artifacts and items than this program can hold", 0);
        }
        byId_.assign(tableSize(count), emptySlot);
        std::vector<std::uint32_t> byUuid(tableSize(artifacts_.size()), empty);
        for (std::uint32_t n = 0; n < count; ++n) {
            if (n + lookAhead < count) {
                prefetch(id(n + lookAhead));
            }
            const std::size_t hash = hashOf(id(n));
            std::uint64_t& idSlot = byId_[slotOf(id(n), hash)];
            if (idSlot != emptySlot) {
                reader_.fail(pathOf(n).field("id"),
                             "duplicate id " + quoted(id(n)) + " (also " + pathOf(nodeIn(idSlot)).text() + ")", 0);
            }
            idSlot = (static_cast<std::uint64_t>(tagOf(hash)) << 32U) | n;
            if (n < artifacts_.size()) {
                const alm::Uuid& uuid = artifacts_[n].uuid;
                std::uint32_t& uuidSlot = find(byUuid, alm::UuidHasher {}(uuid), [&](std::uint32_t m) {
                    return artifacts_[m].uuid.bytes() == uuid.bytes();
                });
                if (uuidSlot != empty) {
                    reader_.fail(pathOf(n).field("uuid"),
                                 "duplicate uuid " + uuid.toString() + " (also " + pathOf(uuidSlot).text() + ")", 0);
                }
                uuidSlot = n;
            }
        }
    }

    // The node of id `key`; `path` gives where the id stands, made only for
    // an error.
    template <typename PathOf>
    NodeRef node(const std::string& key, const PathOf& path) const
    {
        const std::uint32_t n = byId_.empty() ? empty : nodeIn(byId_[slotOf(key, hashOf(key))]);
        if (n == empty) {
            reader_.fail(path(), "unknown id " + quoted(key), 0);
        }
        return n < artifacts_.size() ? NodeRef {NodeRef::Kind::Artifact, n}
                                     : NodeRef {NodeRef::Kind::Item, n - artifacts_.size()};
    }

    template <typename PathOf>
    std::size_t artifact(const std::string& id, const PathOf& path) const
    {
        const NodeRef ref = node(id, path);
        if (ref.kind != NodeRef::Kind::Artifact) {
            reader_.fail(path(), quoted(id) + " is an item, not an artifact", 0);
        }
        return ref.index;
    }

    // Starts loading the slot where `key` is looked for, some lookups
    // ahead: the table is far larger than the caches.
    void prefetch(const std::string& key) const
    {
        if (!byId_.empty()) {
            __builtin_prefetch(&byId_[hashOf(key) & (byId_.size() - 1)]);
        }
    }

    static constexpr std::size_t lookAhead = 8;

private:
    // Node `n`: artifact n, or item n minus the artifact count.
    const std::string& id(std::uint32_t n) const
    {
        return n < artifacts_.size() ? artifacts_[n].id : items_[n - artifacts_.size()];
    }

    Path pathOf(std::uint32_t n) const
    {
        return n < artifacts_.size() ? Path().field("artifacts").index(n)
                                     : Path().field("items").index(n - artifacts_.size());
    }

    static constexpr std::uint32_t empty = UINT32_MAX;

    // Slots for `count` nodes: a power of two, at least twice as many.
    static std::size_t tableSize(std::size_t count)
    {
        std::size_t slots = 16;
        while (slots < 2 * count) {
            slots *= 2;
        }
        return slots;
    }

    static std::size_t hashOf(const std::string& text) { return std::hash<std::string_view> {}(text); }

    // The slot of `table` (a power of two long, never full) that holds the
    // node `same` accepts, or the empty slot where it would go.
    template <typename Same>
    static std::uint32_t& find(std::vector<std::uint32_t>& table, std::size_t hash, const Same& same)
    {
        const std::size_t mask = table.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            if (table[i] == empty || same(table[i])) {
                return table[i];
            }
        }
    }

    // A slot of the id table: the upper half of the id's hash, compared
    // before the id itself, and the node.
    static constexpr std::uint64_t emptySlot = UINT64_MAX;

    static std::uint32_t tagOf(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32U); }
    static std::uint32_t nodeIn(std::uint64_t slot) { return static_cast<std::uint32_t>(slot); }

    // The slot that holds `key`'s node, or the empty one where it would go.
    std::size_t slotOf(const std::string& key, std::size_t hash) const
    {
        const std::size_t mask = byId_.size() - 1;
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = byId_[i];
            if (slot == emptySlot || ((slot >> 32U) == tag && id(nodeIn(slot)) == key)) {
                return i;
            }
        }
    }

    const Reader& reader_;
    const std::deque<ArtifactDescription>& artifacts_;
    const std::vector<std::string>& items_;
    std::vector<std::uint64_t> byId_;
};

void readQuery(const Reader& reader, const Resolver& resolver, RawModel& raw, ModelDescription& model)
{
    const Path path = Path().field("query");
    const std::size_t relationshipCount = model.relationships.size();
    QueryDescription& q = model.query;
    const auto ids = [&](const std::optional<RawIds>& list, const char* key, auto&& add) {
        if (!list) {
            return false;
        }
        for (std::size_t i = 0; i < list->ids.size(); ++i) {
            add(list->ids[i], [&] { return path.field(key).index(i); });
        }
        return true;
    };
    const bool roots = ids(raw.roots, "roots",
                           [&](const std::string& id, const auto& p) { q.roots.push_back(resolver.node(id, p)); });
    const bool leaves = ids(raw.leaves, "leaves",
                            [&](const std::string& id, const auto& p) { q.leaves.push_back(resolver.node(id, p)); });
    const bool artifacts = ids(raw.queryArtifacts, "artifacts", [&](const std::string& id, const auto& p) {
        q.artifacts.push_back(resolver.artifact(id, p));
    });
    raw.roots.reset();
    raw.leaves.reset();
    raw.queryArtifacts.reset();
    const bool relationships = raw.queryRelationships.has_value();
    if (relationships) {
        const std::vector<std::uint64_t>& list = *raw.queryRelationships;
        q.relationships.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] >= relationshipCount) {
                reader.fail(path.field("relationships").index(i),
                            "index " + std::to_string(list[i]) + " out of range (" + std::to_string(relationshipCount)
                                + " relationships)",
                            0);
            }
            q.relationships.push_back(static_cast<std::size_t>(list[i]));
        }
        raw.queryRelationships.reset();
    }
    completeQuery(model, GivenQueryKeys {roots, leaves, artifacts, relationships});
}

// The recorded answers in file order: an id that is not an artifact, or one
// that a function answers for twice, is refused.
void readInterpreter(const Reader& reader, const Resolver& resolver, RawModel& raw, ModelDescription& model)
{
    const Path path = Path().field("interpreter");
    for (const RawAnswer& answer : raw.answers) {
        const auto p = [&] { return path.field(answer.function->first).field(answer.id); };
        if (!answer.function->second.emplace(resolver.artifact(answer.id, p), answer.count).second) {
            reader.fail(p(), "duplicate key", 0);
        }
    }
    raw.answers = {};
    model.interpreter = std::move(raw.interpreter);
}

ModelDescription readText(ModelText& text, const std::string& fileName, KnownFunctions functions)
{
    const Reader reader(fileName);
    std::optional<ModelBuilder> builder;
    builder.emplace(reader, functions);
    if (!walkOnDemand(text, *builder)) {
        // Not JSON: read again by the lexer that says where and why.
        builder.emplace(reader, functions);
        walkLexed(text, *builder, reader);
    }
    RawModel& raw = builder->raw;

    ModelDescription model;
    model.artifacts = std::move(raw.artifacts);
    model.items = std::move(raw.items);
    Resolver resolver(reader, model.artifacts, model.items);
    resolver.ids();

    const Path top;
    for (std::size_t i = 0; i < model.artifacts.size(); ++i) {
        if (i + Resolver::lookAhead < model.artifacts.size() && raw.parents[i + Resolver::lookAhead]) {
            resolver.prefetch(*raw.parents[i + Resolver::lookAhead]);
        }
        const std::optional<std::string>& parent = raw.parents[i];
        if (parent) {
            model.artifacts[i].parent
                = resolver.artifact(*parent, [&] { return top.field("artifacts").index(i).field("parent"); });
        } else if (model.artifacts[i].script) {
            // A script is looked up by the stem of its parent's address.
            reader.fail(top.field("artifacts").index(i).field("script"),
                        "the artifact has no parent, so its script could never be looked up",
                        raw.artifactOffsets[i].script);
        }
    }
    raw.parents = {};
    model.relationships.reserve(raw.relationships.size());
    for (std::size_t i = 0; i < raw.relationships.size(); ++i) {
        if (i + Resolver::lookAhead < raw.relationships.size()) {
            resolver.prefetch(raw.relationships[i + Resolver::lookAhead].source);
            resolver.prefetch(raw.relationships[i + Resolver::lookAhead].destination);
        }
        const RawRelationship& r = raw.relationships[i];
        const auto p = [&](const char* end) { return top.field("relationships").index(i).field(end); };
        model.relationships.push_back(RelationshipDescription {
            resolver.node(r.source, [&] { return p("source"); }),
            resolver.node(r.destination, [&] { return p("destination"); }), r.kind, r.connected});
    }
    raw.relationships = {};

    readQuery(reader, resolver, raw, model);
    readInterpreter(reader, resolver, raw, model);
    return model;
}

} // namespace

ModelDescription readModelDescription(const std::string& text, const std::string& fileName, KnownFunctions functions)
{
    ModelText padded(text);
    return readText(padded, fileName, functions);
}

ModelDescription readModelDescription(int descriptor, const std::string& fileName, KnownFunctions functions)
{
    ModelText text(descriptor, fileName);
    return readText(text, fileName, functions);
}

ModelDescription readModelDescriptionFile(const std::string& path, KnownFunctions functions)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw ModelError(path + ": cannot be read (" + std::strerror(errno) + ")");
    }
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer {descriptor};
    return readModelDescription(descriptor, path, functions);
}

} // namespace qddash
