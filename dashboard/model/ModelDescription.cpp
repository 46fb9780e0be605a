#include "dashboard/model/ModelDescription.hpp"

#include "dashboard/model/DefaultQuery.hpp"
#include "dashboard/model/JsonPath.hpp"
#include "dashboard/model/ModelInput.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

namespace qddash {
namespace {

using Json = nlohmann::json;
using Path = JsonPath;

std::string quoted(const std::string& text)
{
    return JsonPath::quote(text);
}

// Raises ModelError with the file's name and a path in it.
class Reader {
public:
    explicit Reader(std::string fileName) : fileName_(std::move(fileName)) { }

    [[noreturn]] void fail(const Path& path, const std::string& message) const
    {
        throw ModelError(fileName_ + ": " + path.text() + ": " + message);
    }

    const std::string& getFileName() const { return fileName_; }

private:
    std::string fileName_;
};

// What the next value of the document is, by where it stands.
enum class Slot : std::uint8_t {
    Root,
    Format,
    Version,
    Artifacts,
    Items,
    Relationships,
    Query,
    Interpreter,
    ArtifactElement,
    ItemElement,
    RelationshipElement,
    ArtifactId,
    ArtifactType,
    ArtifactAddress,
    ArtifactUuid,
    ArtifactParent,
    ArtifactCode,
    ArtifactScript,
    ItemId,
    RelationshipSource,
    RelationshipDestination,
    RelationshipKind,
    RelationshipConnected,
    QueryRoots,
    QueryLeaves,
    QueryArtifacts,
    QueryRelationships,
    QueryRoot,
    QueryLeaf,
    QueryArtifact,
    QueryRelationship,
    Answers,
    Answer,
};

// What a value of the wrong type at `slot` is told.
const char* expectation(Slot slot)
{
    switch (slot) {
    case Slot::Root:
    case Slot::Query:
    case Slot::Interpreter:
    case Slot::ArtifactElement:
    case Slot::ItemElement:
    case Slot::RelationshipElement:
    case Slot::Answers:
        return "expected an object";
    case Slot::Artifacts:
    case Slot::Items:
    case Slot::Relationships:
    case Slot::QueryRoots:
    case Slot::QueryLeaves:
    case Slot::QueryArtifacts:
    case Slot::QueryRelationships:
        return "expected an array";
    case Slot::Version:
        return "expected a version number";
    case Slot::RelationshipKind:
        return "expected an unsigned 32-bit integer";
    case Slot::RelationshipConnected:
        return "expected true or false";
    case Slot::QueryRelationship:
        return "expected a relationship index";
    case Slot::Answer:
        return "expected an unsigned count";
    default:
        return "expected a string";
    }
}

struct Key {
    const char* name;
    Slot slot;
};

// The objects of the document; the keys each may have are fixed, apart from
// the interpreter's function names and the artifact ids of their answers.
enum class Container : std::uint8_t {
    Top,
    Artifact,
    Item,
    Relationship,
    Query,
    Interpreter,
    Answers,
    List,
};

constexpr std::array<Key, 7> topKeys = {{{"format", Slot::Format},
                                         {"version", Slot::Version},
                                         {"artifacts", Slot::Artifacts},
                                         {"items", Slot::Items},
                                         {"relationships", Slot::Relationships},
                                         {"query", Slot::Query},
                                         {"interpreter", Slot::Interpreter}}};
constexpr std::array<Key, 7> artifactKeys = {{{"id", Slot::ArtifactId},
                                              {"type", Slot::ArtifactType},
                                              {"address", Slot::ArtifactAddress},
                                              {"uuid", Slot::ArtifactUuid},
                                              {"parent", Slot::ArtifactParent},
                                              {"code", Slot::ArtifactCode},
                                              {"script", Slot::ArtifactScript}}};
constexpr std::array<Key, 1> itemKeys = {{{"id", Slot::ItemId}}};
constexpr std::array<Key, 4> relationshipKeys = {{{"source", Slot::RelationshipSource},
                                                  {"destination", Slot::RelationshipDestination},
                                                  {"kind", Slot::RelationshipKind},
                                                  {"connected", Slot::RelationshipConnected}}};
constexpr std::array<Key, 4> queryKeys = {{{"roots", Slot::QueryRoots},
                                           {"leaves", Slot::QueryLeaves},
                                           {"artifacts", Slot::QueryArtifacts},
                                           {"relationships", Slot::QueryRelationships}}};

// The fixed keys of `container`; none for the others.
std::pair<const Key*, std::size_t> keysOf(Container container)
{
    switch (container) {
    case Container::Top:
        return {topKeys.data(), topKeys.size()};
    case Container::Artifact:
        return {artifactKeys.data(), artifactKeys.size()};
    case Container::Item:
        return {itemKeys.data(), itemKeys.size()};
    case Container::Relationship:
        return {relationshipKeys.data(), relationshipKeys.size()};
    case Container::Query:
        return {queryKeys.data(), queryKeys.size()};
    default:
        return {nullptr, 0};
    }
}

constexpr std::uint32_t bit(Slot slot, const Key* keys)
{
    std::uint32_t b = 1;
    while (keys->slot != slot) {
        ++keys;
        b <<= 1U;
    }
    return b;
}

struct RawRelationship {
    std::string source;
    std::string destination;
    std::uint32_t kind = 1;
    bool connected = true;
};

using AnswerTable = std::map<std::string, std::map<std::size_t, std::uint64_t>>;

struct RawAnswer {
    AnswerTable::iterator function;
    std::string id;
    std::uint64_t count;
};

// The parts of the document as read, ids not yet resolved. Deques: a
// section of unknown length grows without copying what it holds.
struct RawModel {
    std::deque<ArtifactDescription> artifacts;
    std::deque<std::optional<std::string>> parents;
    std::vector<std::string> items;
    std::deque<RawRelationship> relationships;
    std::optional<std::vector<std::string>> roots;
    std::optional<std::vector<std::string>> leaves;
    std::optional<std::vector<std::string>> queryArtifacts;
    std::optional<std::vector<std::uint64_t>> queryRelationships;
    AnswerTable interpreter;
    std::vector<RawAnswer> answers;
};

// Takes the parser's events and reads the description from them as they
// come: every value is checked where it stands, so that an unknown key or a
// value of the wrong type is refused at once. Only the path of the current
// value is kept (a frame for each open object or array, at most four); its
// text is made only for an error.
class ModelSax {
public:
    ModelSax(const Reader& reader, const ModelInput& input, KnownFunctions functions)
        : reader_(reader), input_(input), functions_(functions)
    {
    }

    bool null() { failExpected(beginValue()); }

    bool boolean(bool value)
    {
        const Slot slot = beginValue();
        if (slot != Slot::RelationshipConnected) {
            failExpected(slot);
        }
        raw.relationships.back().connected = value;
        return true;
    }

    bool number_integer(std::int64_t /*value*/) { failExpected(beginValue()); }

    bool number_unsigned(std::uint64_t value)
    {
        const Slot slot = beginValue();
        switch (slot) {
        case Slot::Version:
            if (value != 1) {
                reader_.fail(valuePath(), "unsupported version " + std::to_string(value) + " (this reads 1)");
            }
            return true;
        case Slot::RelationshipKind:
            if (value > UINT32_MAX) {
                failExpected(slot);
            }
            raw.relationships.back().kind = static_cast<std::uint32_t>(value);
            return true;
        case Slot::QueryRelationship:
            raw.queryRelationships->push_back(value);
            return true;
        case Slot::Answer:
            raw.answers.push_back(RawAnswer {function_, std::move(answerId_), value});
            return true;
        default:
            failExpected(slot);
        }
    }

    bool number_float(double /*value*/, const std::string& /*text*/) { failExpected(beginValue()); }

    bool binary(Json::binary_t& /*value*/) { failExpected(beginValue()); }

    bool string(std::string& value)
    {
        const Slot slot = beginValue();
        switch (slot) {
        case Slot::Format:
            if (value != "qd-model") {
                reader_.fail(valuePath(), "expected \"qd-model\"");
            }
            return true;
        case Slot::ArtifactId:
        case Slot::ItemId:
            if (value.empty()) {
                reader_.fail(valuePath(), "must not be empty");
            }
            (slot == Slot::ItemId ? raw.items.back() : raw.artifacts.back().id) = std::move(value);
            return true;
        case Slot::ArtifactType:
            raw.artifacts.back().type = std::move(value);
            return true;
        case Slot::ArtifactAddress:
            raw.artifacts.back().address = std::move(value);
            return true;
        case Slot::ArtifactUuid:
            uuid(value);
            return true;
        case Slot::ArtifactParent:
            raw.parents.back() = std::move(value);
            return true;
        case Slot::ArtifactCode:
            raw.artifacts.back().code = std::move(value);
            return true;
        case Slot::ArtifactScript:
            raw.artifacts.back().script = std::move(value);
            return true;
        case Slot::RelationshipSource:
            raw.relationships.back().source = std::move(value);
            return true;
        case Slot::RelationshipDestination:
            raw.relationships.back().destination = std::move(value);
            return true;
        case Slot::QueryRoot:
            raw.roots->push_back(std::move(value));
            return true;
        case Slot::QueryLeaf:
            raw.leaves->push_back(std::move(value));
            return true;
        case Slot::QueryArtifact:
            raw.queryArtifacts->push_back(std::move(value));
            return true;
        default:
            failExpected(slot);
        }
    }

    bool start_object(std::size_t /*size*/)
    {
        const Slot slot = beginValue();
        switch (slot) {
        case Slot::Root:
            return open(Container::Top, Slot::Root);
        case Slot::ArtifactElement:
            raw.artifacts.emplace_back();
            raw.parents.emplace_back();
            return open(Container::Artifact, Slot::Root);
        case Slot::ItemElement:
            raw.items.emplace_back();
            return open(Container::Item, Slot::Root);
        case Slot::RelationshipElement:
            raw.relationships.emplace_back();
            return open(Container::Relationship, Slot::Root);
        case Slot::Query:
            return open(Container::Query, Slot::Root);
        case Slot::Interpreter:
            return open(Container::Interpreter, Slot::Root);
        case Slot::Answers:
            return open(Container::Answers, Slot::Root);
        default:
            failExpected(slot);
        }
    }

    bool key(std::string& name)
    {
        Frame& top = frames_.back();
        if (top.container == Container::Interpreter) {
            if (functions_ != nullptr && functions_->count(name) == 0) {
                reader_.fail(objectPath().field(name), "no algorithm of the service runs this function");
            }
            const auto [function, inserted] = raw.interpreter.try_emplace(name);
            if (!inserted) {
                reader_.fail(objectPath().field(name), "duplicate key");
            }
            function_ = function;
            top.key = 0;
            top.element = Slot::Answers;
            return true;
        }
        if (top.container == Container::Answers) {
            // A repeated id is found when the ids are resolved.
            answerId_ = std::move(name);
            top.key = 0;
            top.element = Slot::Answer;
            return true;
        }
        const auto [keys, count] = keysOf(top.container);
        for (std::size_t i = 0; i < count; ++i) {
            if (name == keys[i].name) {
                if ((top.seen & (1U << i)) != 0) {
                    reader_.fail(objectPath().field(name), "duplicate key");
                }
                top.seen |= 1U << i;
                top.key = static_cast<std::uint8_t>(i);
                top.element = keys[i].slot;
                return true;
            }
        }
        reader_.fail(objectPath().field(name), "unknown key");
    }

    bool end_object()
    {
        const Frame& top = frames_.back();
        switch (top.container) {
        case Container::Top:
            require(top, Slot::Artifacts, topKeys.data());
            break;
        case Container::Artifact:
            require(top, Slot::ArtifactId, artifactKeys.data());
            require(top, Slot::ArtifactType, artifactKeys.data());
            if ((top.seen & bit(Slot::ArtifactUuid, artifactKeys.data())) == 0) {
                raw.artifacts.back().uuid = alm::Uuid::fromName(raw.artifacts.back().id);
            }
            break;
        case Container::Item:
            require(top, Slot::ItemId, itemKeys.data());
            break;
        case Container::Relationship:
            require(top, Slot::RelationshipSource, relationshipKeys.data());
            require(top, Slot::RelationshipDestination, relationshipKeys.data());
            break;
        default:
            break;
        }
        frames_.pop_back();
        return true;
    }

    bool start_array(std::size_t /*size*/)
    {
        const Slot slot = beginValue();
        switch (slot) {
        case Slot::Artifacts:
            return open(Container::List, Slot::ArtifactElement);
        case Slot::Items:
            return open(Container::List, Slot::ItemElement);
        case Slot::Relationships:
            return open(Container::List, Slot::RelationshipElement);
        case Slot::QueryRoots:
            raw.roots.emplace();
            return open(Container::List, Slot::QueryRoot);
        case Slot::QueryLeaves:
            raw.leaves.emplace();
            return open(Container::List, Slot::QueryLeaf);
        case Slot::QueryArtifacts:
            raw.queryArtifacts.emplace();
            return open(Container::List, Slot::QueryArtifact);
        case Slot::QueryRelationships:
            raw.queryRelationships.emplace();
            return open(Container::List, Slot::QueryRelationship);
        default:
            failExpected(slot);
        }
    }

    bool end_array()
    {
        frames_.pop_back();
        return true;
    }

    bool parse_error(std::size_t count, const std::string& lastToken, const nlohmann::detail::exception& e)
    {
        checkRead();
        if (e.id == outOfRangeNumber) {
            // A number too large for any numeric type, where a value would
            // stand.
            reader_.fail(pendingPath(), "number out of range");
        }
        if (input_.getNul()) {
            failNul();
        }
        throw ModelError(reader_.getFileName() + ":" + input_.positionOf(count).text() + ": "
                         + syntaxMessage(e.what(), lastToken));
    }

    // After the parse: what it may have taken for the end of the text.
    void finish() const
    {
        checkRead();
        if (input_.getNul()) {
            failNul();
        }
    }

    RawModel raw;

private:
    // nlohmann's id of "number overflow".
    static constexpr int outOfRangeNumber = 406;
    static constexpr std::uint8_t noKey = 0xFF;

    struct Frame {
        Container container;
        // An array's elements, or the value of an object's current key.
        Slot element;
        std::uint8_t key = noKey;
        std::uint32_t seen = 0;
        std::size_t count = 0;
    };

    bool open(Container container, Slot element)
    {
        frames_.push_back(Frame {container, element});
        return true;
    }

    // The slot of the value that starts now; an array counts it.
    Slot beginValue()
    {
        if (frames_.empty()) {
            return Slot::Root;
        }
        Frame& top = frames_.back();
        if (top.container == Container::List) {
            ++top.count;
        }
        return top.element;
    }

    [[noreturn]] void failExpected(Slot slot) const { reader_.fail(valuePath(), expectation(slot)); }

    void require(const Frame& top, Slot slot, const Key* keys) const
    {
        if ((top.seen & bit(slot, keys)) == 0) {
            while (keys->slot != slot) {
                ++keys;
            }
            reader_.fail(objectPath().field(keys->name), "missing (required)");
        }
    }

    void uuid(const std::string& text)
    {
        if (text.size() > JsonPath::maxQuoted) {
            reader_.fail(valuePath(), "invalid UUID " + quoted(text));
        }
        try {
            raw.artifacts.back().uuid = alm::Uuid::fromString(text);
        } catch (const std::invalid_argument& e) {
            reader_.fail(valuePath(), e.what());
        }
    }

    void checkRead() const
    {
        if (input_.getError() != 0) {
            throw ModelError(reader_.getFileName() + ": cannot be read (" + std::strerror(input_.getError()) + ")");
        }
    }

    [[noreturn]] void failNul() const
    {
        throw ModelError(reader_.getFileName() + ":" + input_.getNul()->text()
                         + ": syntax error - a NUL byte outside a string");
    }

    // The parser's text, "[json.exception...] parse error at line L, column
    // C: what", as "what" alone (the lexer counts lines differently), with
    // what it last read shortened to its end, where the fault is.
    static std::string syntaxMessage(std::string_view what, const std::string& lastToken)
    {
        // Views, not copies: with a long token the text is as long.
        const std::size_t at = what.find("column ");
        const std::size_t colon = at == std::string_view::npos ? std::string_view::npos : what.find(": ", at);
        if (colon != std::string_view::npos) {
            what.remove_prefix(colon + 2);
        }
        const std::string_view lastRead = "; last read: '";
        const std::size_t read = what.find(lastRead);
        const std::size_t token = read + lastRead.size();
        if (read == std::string_view::npos || lastToken.size() <= JsonPath::maxQuoted
            || what.compare(token, lastToken.size(), lastToken) != 0) {
            return std::string(what);
        }
        std::size_t keep = lastToken.size() - (JsonPath::maxQuoted - 16);
        while (keep < lastToken.size() && (static_cast<unsigned char>(lastToken[keep]) & 0xC0U) == 0x80U) {
            ++keep;
        }
        std::string message(what.substr(0, token));
        message += "...";
        message.append(lastToken, keep);
        message += what.substr(token + lastToken.size());
        return message;
    }

    // The name of frame `f`'s current key.
    std::string keyName(const Frame& f) const
    {
        if (f.container == Container::Interpreter) {
            return function_->first;
        }
        if (f.container == Container::Answers) {
            return answerId_;
        }
        return keysOf(f.container).first[f.key].name;
    }

    // The path through the outermost `count` frames; with `pending`, the
    // innermost array's next element rather than its last.
    Path pathThrough(std::size_t count, bool pending) const
    {
        Path p;
        for (std::size_t i = 0; i < count; ++i) {
            const Frame& f = frames_[i];
            if (f.container == Container::List) {
                if (pending && i + 1 == count) {
                    p = p.index(f.count);
                } else if (f.count > 0) {
                    p = p.index(f.count - 1);
                }
            } else if (f.key != noKey) {
                p = p.field(keyName(f));
            }
        }
        return p;
    }

    Path valuePath() const { return pathThrough(frames_.size(), false); }
    Path pendingPath() const { return pathThrough(frames_.size(), true); }
    Path objectPath() const { return pathThrough(frames_.size() - 1, false); }

    const Reader& reader_;
    const ModelInput& input_;
    KnownFunctions functions_;
    std::vector<Frame> frames_;
    AnswerTable::iterator function_;
    std::string answerId_;
};

// nlohmann's input adapters read files and streams a byte at a time through
// the standard library; the parser takes any type with this shape.
class InputAdapter {
public:
    using char_type = char;

    explicit InputAdapter(ModelInput& input) : input_(&input) { }

    std::char_traits<char>::int_type get_character() { return input_->next(); }

private:
    ModelInput* input_;
};

// Resolves ids to nodes through open-addressed tables of node numbers
// hashed by id (and artifacts' by uuid): four bytes a slot, at most half of
// them in use, where a hash map of the ids would hold a copy of each.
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
            reader_.fail(Path().field("artifacts"), "more artifacts and items than this program can hold");
        }
        byId_.assign(tableSize(count), empty);
        std::vector<std::uint32_t> byUuid(tableSize(artifacts_.size()), empty);
        for (std::uint32_t n = 0; n < count; ++n) {
            std::uint32_t& idSlot = find(byId_, hashOf(id(n)), [&](std::uint32_t m) { return id(m) == id(n); });
            if (idSlot != empty) {
                reader_.fail(pathOf(n).field("id"),
                             "duplicate id " + quoted(id(n)) + " (also " + pathOf(idSlot).text() + ")");
            }
            idSlot = n;
            if (n < artifacts_.size()) {
                const alm::Uuid& uuid = artifacts_[n].uuid;
                std::uint32_t& uuidSlot = find(byUuid, alm::UuidHasher {}(uuid), [&](std::uint32_t m) {
                    return artifacts_[m].uuid.bytes() == uuid.bytes();
                });
                if (uuidSlot != empty) {
                    reader_.fail(pathOf(n).field("uuid"),
                                 "duplicate uuid " + uuid.toString() + " (also " + pathOf(uuidSlot).text() + ")");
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
        const std::uint32_t n = byId_.empty() ? empty : lookUp(key);
        if (n == empty) {
            reader_.fail(path(), "unknown id " + quoted(key));
        }
        return n < artifacts_.size() ? NodeRef {NodeRef::Kind::Artifact, n}
                                     : NodeRef {NodeRef::Kind::Item, n - artifacts_.size()};
    }

    template <typename PathOf>
    std::size_t artifact(const std::string& id, const PathOf& path) const
    {
        const NodeRef ref = node(id, path);
        if (ref.kind != NodeRef::Kind::Artifact) {
            reader_.fail(path(), quoted(id) + " is an item, not an artifact");
        }
        return ref.index;
    }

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

    std::uint32_t lookUp(const std::string& key) const
    {
        const std::size_t mask = byId_.size() - 1;
        for (std::size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
            if (byId_[i] == empty || id(byId_[i]) == key) {
                return byId_[i];
            }
        }
    }

    const Reader& reader_;
    const std::deque<ArtifactDescription>& artifacts_;
    const std::vector<std::string>& items_;
    std::vector<std::uint32_t> byId_;
};

void readQuery(const Reader& reader, const Resolver& resolver, RawModel& raw, ModelDescription& model)
{
    const Path path = Path().field("query");
    const std::size_t relationshipCount = model.relationships.size();
    QueryDescription& q = model.query;
    const auto ids = [&](const std::optional<std::vector<std::string>>& list, const char* key, auto&& add) {
        if (!list) {
            return false;
        }
        for (std::size_t i = 0; i < list->size(); ++i) {
            add((*list)[i], [&] { return path.field(key).index(i); });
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
                                + " relationships)");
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
            reader.fail(p(), "duplicate key");
        }
    }
    raw.answers = {};
    model.interpreter = std::move(raw.interpreter);
}

ModelDescription readFrom(ModelInput& input, const std::string& fileName, KnownFunctions functions)
{
    const Reader reader(fileName);
    ModelSax sax(reader, input, functions);
    // Comments are not JSON; a text must end after its value.
    nlohmann::detail::parser<Json, InputAdapter>(InputAdapter(input), nullptr, true, false).sax_parse(&sax, true);
    sax.finish();
    RawModel& raw = sax.raw;

    ModelDescription model;
    model.artifacts = std::move(raw.artifacts);
    model.items = std::move(raw.items);
    Resolver resolver(reader, model.artifacts, model.items);
    resolver.ids();

    const Path top;
    for (std::size_t i = 0; i < model.artifacts.size(); ++i) {
        const std::optional<std::string>& parent = raw.parents[i];
        if (parent) {
            model.artifacts[i].parent
                = resolver.artifact(*parent, [&] { return top.field("artifacts").index(i).field("parent"); });
        } else if (model.artifacts[i].script) {
            // A script is looked up by the stem of its parent's address.
            reader.fail(top.field("artifacts").index(i).field("script"),
                        "the artifact has no parent, so its script could never be looked up");
        }
    }
    raw.parents = {};
    model.relationships.reserve(raw.relationships.size());
    for (std::size_t i = 0; i < raw.relationships.size(); ++i) {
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
    ModelInput input(text.data(), text.size());
    return readFrom(input, fileName, functions);
}

ModelDescription readModelDescription(int descriptor, const std::string& fileName, KnownFunctions functions)
{
    ModelInput input(descriptor);
    return readFrom(input, fileName, functions);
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
