#include "dashboard/model/ModelDescription.hpp"

#include "dashboard/model/DefaultQuery.hpp"
#include "dashboard/model/JsonPath.hpp"
#include "dashboard/model/LexedWalk.hpp"
#include "dashboard/model/ModelBuilder.hpp"
#include "dashboard/model/ModelText.hpp"
#include "dashboard/model/OnDemandWalk.hpp"
#include "dashboard/model/ScriptKey.hpp"
#include "dashboard/text/NearestName.hpp"
#include "host/ca_utils/TelvarCounts.hpp"
#include "host/foundation/i18n/ustring.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace qddash {
namespace {

using Path = JsonPath;

std::string quoted(const std::string& text)
{
    return JsonPath::quote(text);
}

// Resolves ids to nodes through open-addressed tables of node numbers
// hashed by id (and artifacts' by uuid): eight bytes a slot, at most half
// of them in use, where a hash map of the ids would
// hold a copy of each. Each id that names no node is a fault at its place.
class Resolver {
public:
    Resolver(FaultList& faults, const RawModel& raw, const std::deque<ArtifactDescription>& artifacts,
             const std::vector<std::string>& items)
        : faults_(faults), raw_(raw), artifacts_(artifacts), items_(items)
    {
    }

    // Enters the ids; a node that repeats an earlier node's id, or an
    // artifact an earlier artifact's uuid, is a fault (the uuid only where
    // it was given: one derived from a repeated id repeats with it).
    void ids()
    {
        const std::size_t count = artifacts_.size() + items_.size();
        if (count >= UINT32_MAX) {
            throw DashboardError(ErrorCategory::Model,
                                 faults_.getFileName()
                                     + ": artifacts: more artifacts and items than this program can hold");
        }
        // The ids side by side: the artifacts' deque takes two loads to
        // reach one.
        ids_.reserve(count);
        for (const ArtifactDescription& a : artifacts_) {
            ids_.emplace_back(a.id);
        }
        ids_.insert(ids_.end(), items_.begin(), items_.end());
        byId_.assign(tableSize(count), emptySlot);
        std::vector<std::uint64_t> byUuid(tableSize(artifacts_.size()), emptySlot);
        const alm::UuidHasher uuidHash;
        inOrder<lookAhead>(
            count, [&](std::size_t n) { return std::optional<std::string_view>(id(static_cast<std::uint32_t>(n))); },
            [&](std::size_t at, std::size_t hash) {
                const auto n = static_cast<std::uint32_t>(at);
                if (id(n).empty()) {
                    // Refused where it stood.
                    return;
                }
                std::uint64_t& idSlot = byId_[slotOf(id(n), hash)];
                const bool repeated = idSlot != emptySlot;
                if (repeated) {
                    const std::uint32_t first = nodeIn(idSlot);
                    faults_.add(idOffset(n), [&] {
                        return pathOf(n).field("id").text() + ": duplicate id " + quoted(std::string(id(n))) + " (also "
                            + pathOf(first).text() + ")";
                    });
                } else {
                    idSlot = (static_cast<std::uint64_t>(tagOf(hash)) << 32U) | n;
                }
                if (n >= artifacts_.size()) {
                    return;
                }
                const std::size_t given = raw_.artifactOffsets[n].uuid;
                if (repeated && given == 0) {
                    return;
                }
                if (n + lookAhead < artifacts_.size()) {
                    __builtin_prefetch(&byUuid[uuidHash(artifacts_[n + lookAhead].uuid) & (byUuid.size() - 1)]);
                }
                const alm::Uuid& uuid = artifacts_[n].uuid;
                const std::size_t uuidHashed = uuidHash(uuid);
                std::uint64_t& uuidSlot = byUuid[find(
                    byUuid, uuidHashed, [&](std::uint32_t m) { return artifacts_[m].uuid.bytes() == uuid.bytes(); })];
                if (uuidSlot != emptySlot) {
                    const std::uint32_t first = nodeIn(uuidSlot);
                    faults_.add(given != 0 ? given : idOffset(n), [&] {
                        return pathOf(n).field("uuid").text() + ": duplicate uuid " + uuid.toString() + " (also "
                            + pathOf(first).text() + ")";
                    });
                } else {
                    uuidSlot = (static_cast<std::uint64_t>(tagOf(uuidHashed)) << 32U) | n;
                }
            });
    }

    // Calls `look(i, hash)` for keys 0 to count - 1 in turn, `keyOf(i)`
    // being the i-th key (none where there is no key), with each key hashed
    // once: the table is far larger than the caches, so a key's slot is
    // loaded `ahead` keys before its lookup and the id of the node in that
    // slot half as far before.
    template <std::size_t ahead, typename KeyOf, typename Look>
    void inOrder(std::size_t count, const KeyOf& keyOf, const Look& look) const
    {
        std::array<std::size_t, ahead> hashes {};
        const auto start = [&](std::size_t i) {
            if (const std::optional<std::string_view> key = keyOf(i)) {
                hashes[i % ahead] = hashOf(*key);
                if (!byId_.empty()) {
                    __builtin_prefetch(&byId_[hashes[i % ahead] & (byId_.size() - 1)]);
                }
            }
        };
        for (std::size_t i = 0; i < std::min(count, ahead); ++i) {
            start(i);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t hash = hashes[i % ahead];
            if (i + ahead / 2 < count && !byId_.empty() && keyOf(i + ahead / 2)) {
                const std::uint64_t slot = byId_[hashes[(i + ahead / 2) % ahead] & (byId_.size() - 1)];
                if (slot != emptySlot) {
                    __builtin_prefetch(ids_[nodeIn(slot)].data());
                }
            }
            if (i + ahead < count) {
                start(i + ahead);
            }
            look(i, hash);
        }
    }

    // The node of id `key`, which stands at byte `offset` and at the path
    // `path()` gives (made only for a fault); none where it is unknown.
    template <typename PathOf>
    std::optional<NodeRef> node(const std::string& key, std::size_t offset, const PathOf& path)
    {
        return node(key, hashOf(key), offset, path);
    }

    // The same, `hash` being the key's hash.
    template <typename PathOf>
    std::optional<NodeRef> node(const std::string& key, std::size_t hash, std::size_t offset, const PathOf& path)
    {
        const std::uint32_t n = byId_.empty() ? empty : nodeIn(byId_[slotOf(key, hash)]);
        if (n == empty) {
            if (isRefused(key)) {
                return std::nullopt;
            }
            faults_.add(offset, [&] {
                NearestName search(key);
                for (const std::string_view id : ids_) {
                    search.offer(id);
                }
                const std::optional<std::string> nearest = search.nearest();
                return path().text() + ": unknown id " + quoted(key)
                    + (nearest ? "; did you mean " + quoted(*nearest) + "?" : std::string());
            });
            return std::nullopt;
        }
        return n < artifacts_.size() ? NodeRef {NodeRef::Kind::Artifact, n}
                                     : NodeRef {NodeRef::Kind::Item, n - artifacts_.size()};
    }

    template <typename PathOf>
    std::optional<std::size_t> artifact(const std::string& id, std::size_t offset, const PathOf& path)
    {
        return artifact(id, hashOf(id), offset, path);
    }

    template <typename PathOf>
    std::optional<std::size_t> artifact(const std::string& id, std::size_t hash, std::size_t offset, const PathOf& path)
    {
        const std::optional<NodeRef> ref = node(id, hash, offset, path);
        if (!ref) {
            return std::nullopt;
        }
        if (ref->kind != NodeRef::Kind::Artifact) {
            faults_.add(offset, [&] { return path().text() + ": " + quoted(id) + " is an item, not an artifact"; });
            return std::nullopt;
        }
        return ref->index;
    }

    static constexpr std::size_t lookAhead = 16;

private:
    // Whether `key` is an id refused where it stood, whose fault is the
    // cause of the reference's; the set made at the first unknown id.
    bool isRefused(std::string_view key)
    {
        if (raw_.refusedIds.empty()) {
            return false;
        }
        if (refused_.empty()) {
            refused_.insert(raw_.refusedIds.begin(), raw_.refusedIds.end());
        }
        return refused_.count(key) != 0;
    }

    std::size_t idOffset(std::uint32_t n) const
    {
        return n < artifacts_.size() ? raw_.artifactOffsets[n].id : raw_.itemOffsets[n - artifacts_.size()];
    }

    // Node `n`: artifact n, or item n minus the artifact count.
    std::string_view id(std::uint32_t n) const { return ids_[n]; }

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

    static std::size_t hashOf(std::string_view text) { return std::hash<std::string_view> {}(text); }

    // The slot of `table` (a power of two long, never full) that holds the
    // node `same` accepts, or the empty slot where it would go; a slot's
    // upper half, the upper half of its node's hash, is compared first.
    template <typename Same>
    static std::size_t find(const std::vector<std::uint64_t>& table, std::size_t hash, const Same& same)
    {
        const std::size_t mask = table.size() - 1;
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = table[i];
            if (slot == emptySlot || ((slot >> 32U) == tag && same(nodeIn(slot)))) {
                return i;
            }
        }
    }

    // A slot of the id table: the upper half of the id's hash, compared
    // before the id itself, and the node.
    static constexpr std::uint64_t emptySlot = UINT64_MAX;

    static std::uint32_t tagOf(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32U); }
    static std::uint32_t nodeIn(std::uint64_t slot) { return static_cast<std::uint32_t>(slot); }

    // The slot that holds `key`'s node, or the empty one where it would go.
    std::size_t slotOf(std::string_view key, std::size_t hash) const
    {
        return find(byId_, hash, [&](std::uint32_t m) { return id(m) == key; });
    }

    FaultList& faults_;
    const RawModel& raw_;
    const std::deque<ArtifactDescription>& artifacts_;
    const std::vector<std::string>& items_;
    std::vector<std::string_view> ids_;
    std::vector<std::uint64_t> byId_;
    std::unordered_set<std::string_view> refused_;
};

void readQuery(FaultList& faults, Resolver& resolver, RawModel& raw, ModelDescription& model)
{
    const Path path = Path().field("query");
    const std::size_t relationshipCount = model.relationships.size();
    QueryDescription& q = model.query;
    const auto ids = [&](const std::optional<RawIds>& list, const char* key, auto&& add) {
        if (!list) {
            return false;
        }
        for (std::size_t i = 0; i < list->ids.size(); ++i) {
            add(list->ids[i], list->offsets[i], [&] { return path.field(key).index(i); });
        }
        return true;
    };
    const auto nodes = [&](std::vector<NodeRef>& to) {
        return [&](const std::string& id, std::size_t offset, const auto& p) {
            if (const std::optional<NodeRef> n = resolver.node(id, offset, p)) {
                to.push_back(*n);
            }
        };
    };
    const bool roots = ids(raw.roots, "roots", nodes(q.roots));
    const bool leaves = ids(raw.leaves, "leaves", nodes(q.leaves));
    const bool artifacts
        = ids(raw.queryArtifacts, "artifacts", [&](const std::string& id, std::size_t offset, const auto& p) {
              if (const std::optional<std::size_t> a = resolver.artifact(id, offset, p)) {
                  q.artifacts.push_back(*a);
              }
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
                faults.add(raw.queryRelationshipOffsets[i], [&] {
                    return path.field("relationships").index(i).text() + ": index " + std::to_string(list[i])
                        + " out of range (" + std::to_string(relationshipCount) + " relationships)";
                });
                continue;
            }
            q.relationships.push_back(static_cast<std::size_t>(list[i]));
        }
        raw.queryRelationships.reset();
    }
    // The defaults follow the relationships, which a fault may have left
    // unresolved.
    if (faults.empty()) {
        completeQuery(model, GivenQueryKeys {roots, leaves, artifacts, relationships});
    }
}

// The recorded answers in file order: an id that is not an artifact, or one
// that a function answers for twice, is a fault.
void readInterpreter(FaultList& faults, Resolver& resolver, RawModel& raw, ModelDescription& model)
{
    const Path path = Path().field("interpreter");
    for (const RawAnswer& answer : raw.answers) {
        const auto p = [&] { return path.field(answer.function->first).field(answer.id); };
        const std::optional<std::size_t> a = resolver.artifact(answer.id, answer.offset, p);
        if (a && !answer.function->second.emplace(*a, answer.count).second) {
            faults.add(answer.offset, [&] { return p().text() + ": duplicate key"; });
        }
    }
    raw.answers = {};
    model.interpreter = std::move(raw.interpreter);
}

// The lookup key of each script (ScriptKey), the first artifact's where two
// would share one; a parent's address that cannot give one is a fault too.
void keyScripts(FaultList& faults, const RawModel& raw, ModelDescription& model)
{
    const Path artifacts = Path().field("artifacts");
    std::vector<std::size_t> owners;
    owners.reserve(raw.scripted.size());
    model.scriptKeys.reserve(raw.scripted.size());
    // Charts share few parents: the stem of the last one is kept.
    std::optional<std::size_t> stemOf;
    std::u16string stem;
    for (const std::size_t i : raw.scripted) {
        const ArtifactDescription& a = model.artifacts[i];
        if (!a.parent) {
            continue;
        }
        const std::string& parentAddress = model.artifacts[*a.parent].address;
        if (parentAddress.find('\0') != std::string::npos) {
            faults.add(raw.artifactOffsets[i].script, [&] {
                return artifacts.index(i).field("script").text() + ": the address of its parent "
                    + artifacts.index(*a.parent).text() + " holds a NUL character, so no lookup key can be made";
            });
            continue;
        }
        // The addresses are UTF-8, as the parsers checked.
        if (stemOf != a.parent) {
            stem = scriptStem(fl::i18n::utf8_to_ustring(parentAddress));
            stemOf = a.parent;
        }
        model.scriptKeys.push_back(scriptKey(stem, fl::i18n::utf8_to_ustring(a.address)));
        owners.push_back(i);
    }
    // Equal keys side by side: sorted by their hashes, then by file order.
    std::vector<std::pair<std::size_t, std::size_t>> byHash(owners.size());
    for (std::size_t k = 0; k < owners.size(); ++k) {
        byHash[k] = {std::hash<std::u16string_view> {}(model.scriptKeys[k]), k};
    }
    std::sort(byHash.begin(), byHash.end());
    // The first of each distinct key among those of one hash.
    std::vector<std::size_t> firsts;
    for (std::size_t n = 0; n < byHash.size(); ++n) {
        if (n == 0 || byHash[n].first != byHash[n - 1].first) {
            firsts.clear();
        }
        const std::size_t k = byHash[n].second;
        const auto first = std::find_if(firsts.begin(), firsts.end(),
                                        [&](std::size_t f) { return model.scriptKeys[f] == model.scriptKeys[k]; });
        if (first == firsts.end()) {
            firsts.push_back(k);
            continue;
        }
        const std::size_t i = owners[k];
        const std::size_t owner = owners[*first];
        faults.add(raw.artifactOffsets[i].script, [&] {
            return artifacts.index(i).field("script").text() + ": its lookup key "
                + quoted(fl::i18n::ustring_to_utf8(model.scriptKeys[k])) + " is also that of "
                + artifacts.index(owner).text();
        });
    }
}

// Code whose comment or string never closes: the counts take the rest of it
// as that comment or string, which is seldom what was meant.
void warnUnterminatedCode(FaultList& warnings, const RawModel& raw, const ModelDescription& model)
{
    const auto construct = [](metric::ca_utils::Unterminated::Construct open) {
        switch (open) {
        case metric::ca_utils::Unterminated::Construct::BlockComment:
            return "a block comment";
        case metric::ca_utils::Unterminated::Construct::TripleString:
            return "a triple-quoted string";
        default:
            return "a string";
        }
    };
    const auto check = [&](std::size_t i, const std::optional<std::string>& code, const char* key, std::size_t offset) {
        if (!code) {
            return;
        }
        if (const auto open = metric::ca_utils::findUnterminated(*code)) {
            warnings.add(offset, [&] {
                return Path().field("artifacts").index(i).field(key).text() + ": the code of "
                    + quoted(model.artifacts[i].id) + " opens " + construct(open->open) + " on its line "
                    + std::to_string(open->line)
                    + " that never closes, so the counts take the rest of the code as part of it";
            });
        }
    };
    for (std::size_t i = 0; i < model.artifacts.size(); ++i) {
        check(i, model.artifacts[i].code, "code", raw.artifactOffsets[i].code);
        check(i, model.artifacts[i].script, "script", raw.artifactOffsets[i].script);
    }
}

// Throws the model error that lists `faults`; does nothing without faults.
void raise(const FaultList& faults, const ModelText& text)
{
    if (!faults.empty()) {
        throw DashboardError(ErrorCategory::Model, faults.message(std::string_view(text.data(), text.size())));
    }
}

// Longer than a function is here: the phases of reading in their order, the two resolving
// passes written where they run, their callbacks sharing its locals.
// NOLINTNEXTLINE(readability-function-size)
ModelDescription readText(ModelText& text, const std::string& fileName, KnownFunctions functions)
{
    std::optional<FaultList> faults;
    std::optional<FaultList> warnings;
    std::optional<ModelBuilder> builder;
    faults.emplace(fileName);
    warnings.emplace(fileName, "warning");
    builder.emplace(*faults, *warnings, functions);
    if (!walkOnDemand(text, *builder)) {
        // Not JSON: read again by the lexer that says where and why. Reading
        // ends at its fault, so no id is resolved: the rest of the file,
        // where an id may stand, was never read.
        builder.reset();
        faults.emplace(fileName);
        warnings.emplace(fileName, "warning");
        builder.emplace(*faults, *warnings, functions);
        if (!walkLexed(text, *builder, *faults)) {
            raise(*faults, text);
        }
    }
    RawModel& raw = builder->raw;

    ModelDescription model;
    model.artifacts = std::move(raw.artifacts);
    model.items = std::move(raw.items);
    Resolver resolver(*faults, raw, model.artifacts, model.items);
    resolver.ids();

    const Path top;
    resolver.inOrder<Resolver::lookAhead>(
        model.artifacts.size(),
        [&](std::size_t i) {
            const std::optional<std::string>& parent = raw.parents[i];
            return parent ? std::optional<std::string_view>(*parent) : std::nullopt;
        },
        [&](std::size_t i, std::size_t hash) {
            const std::optional<std::string>& parent = raw.parents[i];
            if (parent) {
                model.artifacts[i].parent = resolver.artifact(*parent, hash, raw.artifactOffsets[i].parent, [&] {
                    return top.field("artifacts").index(i).field("parent");
                });
            } else if (model.artifacts[i].script && raw.artifactOffsets[i].parent == 0) {
                // A script is looked up by the stem of its parent's address.
                faults->add(raw.artifactOffsets[i].script, [&] {
                    return top.field("artifacts").index(i).field("script").text()
                        + ": the artifact has no parent, so its script could never be looked up";
                });
            }
        });
    raw.parents = {};
    keyScripts(*faults, raw, model);
    model.relationships.reserve(raw.relationships.size());
    // Both ends of each relationship in turn: key 2i is relationship i's
    // source, key 2i + 1 its destination.
    std::optional<NodeRef> source;
    resolver.inOrder<2 * Resolver::lookAhead>(
        2 * raw.relationships.size(),
        [&](std::size_t k) {
            const RawRelationship& r = raw.relationships[k / 2];
            return std::optional<std::string_view>(k % 2 == 0 ? r.source : r.destination);
        },
        [&](std::size_t k, std::size_t hash) {
            const std::size_t i = k / 2;
            const RawRelationship& r = raw.relationships[i];
            const bool isSource = k % 2 == 0;
            const char* end = isSource ? "source" : "destination";
            // An end that is missing was refused where its object ends.
            const std::size_t offset = isSource ? r.sourceOffset : r.destinationOffset;
            const std::optional<NodeRef> ref
                = offset == 0 ? std::nullopt : resolver.node(isSource ? r.source : r.destination, hash, offset, [&] {
                      return top.field("relationships").index(i).field(end);
                  });
            if (isSource) {
                source = ref;
                return;
            }
            model.relationships.push_back(
                RelationshipDescription {source.value_or(NodeRef {}), ref.value_or(NodeRef {}), r.kind, r.connected});
        });
    raw.relationships = {};

    readQuery(*faults, resolver, raw, model);
    readInterpreter(*faults, resolver, raw, model);
    raise(*faults, text);
    warnUnterminatedCode(*warnings, raw, model);
    model.warnings = warnings->lines(std::string_view(text.data(), text.size()));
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
    ModelText text = ModelText::ofFile(path);
    return readText(text, path, functions);
}

ModelDescription readModelDescription(ModelText& text, const std::string& fileName, KnownFunctions functions)
{
    return readText(text, fileName, functions);
}

} // namespace qddash
