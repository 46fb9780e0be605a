/*
 * Builds the raw lists of a model description in `raw` from the events of a JSON walk, given in
 * document order. A stack of frames holds the open arrays and objects; key() or the kind of list
 * decides the slot of the next value, and each value event first asks beginValue() for that slot,
 * then stores the value or reports a fault. A faulty value is passed over with what it holds and
 * reading goes on; only nesting beyond maxDepth sets the flag that stops the walk. Ids are kept as
 * text with their byte offsets and are not resolved here.
 */
#include "dashboard/model/ModelBuilder.hpp"

#include "dashboard/catalog/ArtifactTypes.hpp"
#include "dashboard/text/NearestName.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <stdexcept>

namespace qddash {

// What the next value of the document is, by where it stands.
enum class ModelBuilder::Slot : std::uint8_t {
    // The document's own value. Frames of objects with known content are opened with it too, as a
    // placeholder that key() replaces before a value is read.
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
    // The value of an id key given twice, refused.
    RefusedId,
    // A value passed over: one with a fault, or inside one.
    Skipped,
};

// The objects of the document; the keys each may have are fixed, apart from
// the interpreter's function names and the artifact ids of their answers.
enum class ModelBuilder::Container : std::uint8_t {
    Top,
    Artifact,
    Item,
    Relationship,
    Query,
    Interpreter,
    Answers,
    List,
    Skipped,
};

// A key an object may have and the slot of its value. Its position in its table is both the value
// of Frame::key and the number of its bit in Frame::seen: "uuid", at position 3 of the artifact
// keys, has the bit 8.
struct ModelBuilder::Key {
    const char* name;
    Slot slot;
};

namespace {

using Slot = ModelBuilder::Slot;
using Key = ModelBuilder::Key;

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

// The index of `slot` among `keys`.
template <std::size_t n>
constexpr std::size_t indexOf(Slot slot, const std::array<Key, n>& keys)
{
    std::size_t i = 0;
    while (keys[i].slot != slot) {
        ++i;
    }
    return i;
}

} // namespace

const char* ModelBuilder::expectation(Slot slot)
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
    // The slots left are those of text. Skipped and RefusedId would end here too, but
    // failExpected() drops them before it asks.
    default:
        return "expected a string";
    }
}

std::pair<const ModelBuilder::Key*, std::size_t> ModelBuilder::keysOf(Container container)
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
    // Containers without a fixed list of keys: key() and keyName() deal with the interpreter and
    // its answers before they ask, and a skipped object's keys are never looked up.
    default:
        return {nullptr, 0};
    }
}

void ModelBuilder::boolean(bool value, std::size_t offset)
{
    const Slot slot = beginValue();
    if (slot != Slot::RelationshipConnected) {
        failExpected(slot, offset, value ? "true" : "false");
        return;
    }
    raw.relationships.back().connected = value;
}

// No slot takes a negative or fractional number, so this only reports. Of a 100-digit number the
// message shows the first 48 bytes (64 - 16) and an ellipsis.
void ModelBuilder::numberOther(std::string_view text, std::size_t offset)
{
    const Slot slot = beginValue();
    if (text.size() > JsonPath::maxQuoted) {
        failExpected(slot, offset, std::string(text.substr(0, JsonPath::maxQuoted - 16)) + "...");
    } else {
        failExpected(slot, offset, text);
    }
}

void ModelBuilder::numberUnsigned(std::uint64_t value, std::size_t offset)
{
    const Slot slot = beginValue();
    switch (slot) {
    case Slot::Version:
        if (value != 1) {
            fault(offset, "unsupported version " + std::to_string(value) + " (this reads 1)");
        }
        return;
    case Slot::RelationshipKind:
        if (value > UINT32_MAX) {
            failExpected(slot, offset, std::to_string(value));
            return;
        }
        raw.relationships.back().kind = static_cast<std::uint32_t>(value);
        return;
    case Slot::QueryRelationship:
        // startArray() has emplaced the list. The index is not compared with the number of
        // relationships here, as "query" may stand before them in the document.
        raw.queryRelationships->push_back(value);
        raw.queryRelationshipOffsets.push_back(offset);
        return;
    case Slot::Answer:
        // The id can be moved out because key() sets it again before the next answer. The frame's
        // offset is that of the answer's key, not of the count.
        raw.answers.push_back(RawAnswer {function_, std::move(answerId_), frames_.back().offset, value});
        return;
    default:
        failExpected(slot, offset, std::to_string(value));
    }
}

void ModelBuilder::numberOutOfRange(std::size_t offset)
{
    if (beginValue() != Slot::Skipped) {
        fault(offset, "number out of range");
    }
}

void ModelBuilder::string(std::string_view value, std::size_t offset)
{
    const Slot slot = beginValue();
    const auto add = [&](std::optional<RawIds>& list) {
        list->ids.emplace_back(value);
        list->offsets.push_back(offset);
    };
    switch (slot) {
    case Slot::Format:
        if (value != "qd-model") {
            fault(offset, "expected \"qd-model\"");
        }
        return;
    case Slot::ArtifactId:
    case Slot::ItemId:
        if (value.empty()) {
            fault(offset, "must not be empty");
            // Noted as refused as well as reported; the element keeps its empty id. Its key counts
            // as seen, so endObject() does not also call it missing.
            raw.refusedIds.emplace_back();
            return;
        }
        if (slot == Slot::ItemId) {
            raw.items.back() = value;
            raw.itemOffsets.back() = offset;
        } else {
            raw.artifacts.back().id = value;
            raw.artifactOffsets.back().id = offset;
        }
        return;
    case Slot::ArtifactType:
        raw.artifacts.back().type = value;
        checkType(value, offset);
        return;
    case Slot::ArtifactAddress:
        raw.artifacts.back().address = value;
        return;
    case Slot::ArtifactUuid:
        uuid(value, offset);
        return;
    case Slot::ArtifactParent:
        raw.parents.back() = std::string(value);
        raw.artifactOffsets.back().parent = offset;
        return;
    case Slot::ArtifactCode:
        // Whether this type may have code is left to checkCode() at the object's end, as "type"
        // may follow "code".
        raw.artifacts.back().code = std::string(value);
        raw.artifactOffsets.back().code = offset;
        return;
    case Slot::ArtifactScript:
        raw.artifacts.back().script = std::string(value);
        raw.artifactOffsets.back().script = offset;
        // Holds an artifact's position once at most: a second "script" key is refused, and its
        // value then comes with the slot Skipped.
        raw.scripted.push_back(raw.artifacts.size() - 1);
        return;
    case Slot::RelationshipSource:
        raw.relationships.back().source = value;
        raw.relationships.back().sourceOffset = offset;
        return;
    case Slot::RelationshipDestination:
        raw.relationships.back().destination = value;
        raw.relationships.back().destinationOffset = offset;
        return;
    case Slot::QueryRoot:
        add(raw.roots);
        return;
    case Slot::QueryLeaf:
        add(raw.leaves);
        return;
    case Slot::QueryArtifact:
        add(raw.queryArtifacts);
        return;
    case Slot::RefusedId:
        raw.refusedIds.emplace_back(value);
        return;
    default:
        failExpected(slot, offset, "a string");
    }
}

void ModelBuilder::startObject(std::size_t offset)
{
    const Slot slot = beginValue();
    switch (slot) {
    case Slot::Root:
        open(Container::Top, Slot::Root, offset);
        return;
    case Slot::ArtifactElement:
        // The three lists grow by one together, so a position means the same artifact in each and
        // back() is the one being read.
        raw.artifacts.emplace_back();
        raw.artifactOffsets.emplace_back();
        raw.parents.emplace_back();
        open(Container::Artifact, Slot::Root, offset);
        return;
    case Slot::ItemElement:
        raw.items.emplace_back();
        raw.itemOffsets.emplace_back();
        open(Container::Item, Slot::Root, offset);
        return;
    case Slot::RelationshipElement:
        raw.relationships.emplace_back();
        open(Container::Relationship, Slot::Root, offset);
        return;
    case Slot::Query:
        open(Container::Query, Slot::Root, offset);
        return;
    case Slot::Interpreter:
        open(Container::Interpreter, Slot::Root, offset);
        return;
    case Slot::Answers:
        open(Container::Answers, Slot::Root, offset);
        return;
    default:
        failExpected(slot, offset, "an object");
        // Opened even though refused, so that the matching endObject() pops this frame and not the
        // one around it. Within it each value has the slot Skipped, so what a misplaced object
        // holds adds no further type faults.
        open(Container::Skipped, Slot::Skipped, offset);
    }
}

void ModelBuilder::key(std::string_view name, std::size_t offset)
{
    Frame& top = frames_.back();
    top.offset = offset;
    // A key refused has no name in paths: what it holds is passed over.
    top.key = noKey;
    top.element = Slot::Skipped;
    if (top.container == Container::Skipped) {
        return;
    }
    if (top.container == Container::Interpreter) {
        std::string function(name);
        // A null set accepts every name. A function refused here keeps the slot Skipped, so its
        // answers are passed over.
        if (functions_ != nullptr && functions_->count(function) == 0) {
            // No suggestion: the names share a long prefix, so the nearest
            // is often another function altogether.
            keyFault(offset, name, "no algorithm of the service runs this function");
            return;
        }
        // Emplacing also records a function whose answers are empty. A repeated one adds nothing:
        // its answers are passed over, and the first ones stay.
        const auto [at, inserted] = raw.interpreter.try_emplace(std::move(function));
        if (!inserted) {
            keyFault(offset, name, "duplicate key");
            return;
        }
        function_ = at;
        // Any value but noKey will do: it tells pathThrough() that there is a name, which
        // keyName() then takes from function_.
        top.key = 0;
        top.element = Slot::Answers;
        return;
    }
    if (top.container == Container::Answers) {
        // A repeated id is found when the ids are resolved.
        answerId_ = name;
        top.key = 0;
        top.element = Slot::Answer;
        return;
    }
    const auto [keys, count] = keysOf(top.container);
    for (std::size_t i = 0; i < count; ++i) {
        if (name == keys[i].name) {
            if ((top.seen & (1U << i)) != 0) {
                keyFault(offset, name, "duplicate key");
                if (keys[i].slot == Slot::ArtifactId || keys[i].slot == Slot::ItemId) {
                    // The first id stays in force, while string() files this one under the refused
                    // ids instead of dropping it.
                    top.element = Slot::RefusedId;
                }
                return;
            }
            // The bit is set when the key is met, whatever its value turns out to be, so "id": 5
            // is reported once as not a string and not again as missing.
            top.seen |= 1U << i;
            top.key = static_cast<std::uint8_t>(i);
            top.element = keys[i].slot;
            return;
        }
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.emplace_back(keys[i].name);
    }
    const auto nearest = nearestName(name, names);
    keyFault(offset, name,
             "unknown key" + (nearest ? "; did you mean " + JsonPath::quote(*nearest) + "?" : std::string()));
}

void ModelBuilder::endObject()
{
    const Frame& top = frames_.back();
    switch (top.container) {
    case Container::Skipped:
        break;
    case Container::Top:
        // Of the top keys only this one is required; a document without "format" or "version"
        // draws no fault here.
        require(top, Slot::Artifacts);
        break;
    case Container::Artifact:
        require(top, Slot::ArtifactId);
        require(top, Slot::ArtifactType);
        checkCode();
        // Also where the uuid given was refused.
        if (raw.artifactOffsets.back().uuid == 0) {
            // Offset 0 stands for not given: the document's opening brace comes before any uuid,
            // so no real one can have it. The uuid is made from the id at the object's end because
            // the id may come after the other keys.
            raw.artifacts.back().uuid = alm::Uuid::fromName(raw.artifacts.back().id);
        }
        break;
    case Container::Item:
        require(top, Slot::ItemId);
        break;
    case Container::Relationship:
        require(top, Slot::RelationshipSource);
        require(top, Slot::RelationshipDestination);
        break;
    default:
        break;
    }
    // Last, because `top` refers into the stack and the checks above build their paths from it.
    frames_.pop_back();
}

void ModelBuilder::startArray(std::size_t offset)
{
    const Slot slot = beginValue();
    switch (slot) {
    case Slot::Artifacts:
        open(Container::List, Slot::ArtifactElement, offset);
        return;
    case Slot::Items:
        open(Container::List, Slot::ItemElement, offset);
        return;
    case Slot::Relationships:
        open(Container::List, Slot::RelationshipElement, offset);
        return;
    case Slot::QueryRoots:
        // Emplaced even when the array turns out empty, so "roots": [] stays distinct from no
        // "roots" at all.
        raw.roots.emplace();
        open(Container::List, Slot::QueryRoot, offset);
        return;
    case Slot::QueryLeaves:
        raw.leaves.emplace();
        open(Container::List, Slot::QueryLeaf, offset);
        return;
    case Slot::QueryArtifacts:
        raw.queryArtifacts.emplace();
        open(Container::List, Slot::QueryArtifact, offset);
        return;
    case Slot::QueryRelationships:
        raw.queryRelationships.emplace();
        open(Container::List, Slot::QueryRelationship, offset);
        return;
    default:
        failExpected(slot, offset, "an array");
        open(Container::Skipped, Slot::Skipped, offset);
    }
}

void ModelBuilder::open(Container container, Slot element, std::size_t offset)
{
    // With maxDepth frames open the next would be one too many. The frame is still pushed below,
    // so the stack matches the document; isTooDeep() is what makes the walk stop.
    if (frames_.size() == maxDepth) {
        tooDeep_ = true;
        // Named by the value passed over that holds it: no path is kept
        // inside one.
        std::size_t skipped = 0;
        while (skipped < frames_.size() && frames_[skipped].container != Container::Skipped) {
            ++skipped;
        }
        faults_.add(offset, [&] {
            return pathThrough(skipped).text() + ": nested deeper than " + std::to_string(maxDepth)
                + " arrays and objects; reading stops here";
        });
    }
    // Both places begin at the bracket: key() moves the frame's offset on to each key, while
    // require() needs the object's start for a missing one.
    frames_.push_back(Frame {container, element, offset, offset});
}

// Must run exactly once for each value and before any fault about it, as it counts the list's
// elements: the third element makes the count 3, and pathThrough() then writes [2].
ModelBuilder::Slot ModelBuilder::beginValue()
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

void ModelBuilder::fault(std::size_t offset, const std::string& message)
{
    faults_.add(offset, [&] { return valuePath().text() + ": " + message; });
}

void ModelBuilder::keyFault(std::size_t offset, std::string_view key, const std::string& message)
{
    // key() has cleared the frame's key for a refused name, so the name given here completes the
    // path of the object.
    faults_.add(offset, [&] { return objectPath().field(std::string(key)).text() + ": " + message; });
}

void ModelBuilder::failExpected(Slot slot, std::size_t offset, std::string_view got)
{
    if (slot == Slot::ArtifactParent) {
        // Given, though refused: the artifact is not one without a parent.
        raw.artifactOffsets.back().parent = offset;
    }
    // These were reported when the key or the value around them was refused, so one mistake gives
    // one fault.
    if (slot != Slot::Skipped && slot != Slot::RefusedId) {
        fault(offset, std::string(expectation(slot)) + ", got " + std::string(got));
    }
}

void ModelBuilder::require(const Frame& top, Slot slot)
{
    const auto [keys, count] = keysOf(top.container);
    for (std::size_t i = 0; i < count; ++i) {
        if (keys[i].slot == slot && (top.seen & (1U << i)) == 0) {
            keyFault(top.start, keys[i].name, "missing (required)");
        }
    }
}

void ModelBuilder::checkType(std::string_view type, std::size_t offset)
{
    // Every file type is one the program knows.
    if (artifacttype::isFile(type)) {
        return;
    }
    auto at = nearTypes_.find(type);
    // Each distinct type is compared with the known names once. A type near none of them is kept
    // too, with an empty result, and draws no warning, while a near one draws one wherever it
    // occurs.
    if (at == nearTypes_.end()) {
        std::vector<std::string> known;
        for (const std::string_view t : artifacttype::referenceTypes) {
            known.emplace_back(t);
        }
        for (const std::string_view t : artifacttype::codeTypes) {
            known.emplace_back(t);
        }
        known.emplace_back(artifacttype::chart);
        known.emplace_back(artifacttype::file);
        at = nearTypes_.emplace(std::string(type), nearestName(type, known)).first;
    }
    if (at->second) {
        warnings_.add(offset, [&] {
            return valuePath().text() + ": " + JsonPath::quote(std::string(type))
                + " is not a type the metrics know, so it counts as an ordinary artifact; did you mean "
                + JsonPath::quote(*at->second) + "?";
        });
    }
}

void ModelBuilder::checkCode()
{
    const std::size_t offset = raw.artifactOffsets.back().code;
    const std::string& type = raw.artifacts.back().type;
    const auto& codeTypes = artifacttype::codeTypes;
    if (offset == 0 || std::find(std::begin(codeTypes), std::end(codeTypes), type) != std::end(codeTypes)) {
        return;
    }
    // Code analysis reads the code of these types only; the metrics would
    // look another type's code up as a chart's script, which it is not.
    const auto near = nearTypes_.find(type);
    // checkType() filled the entry when it read the type; a file type or a missing one may have
    // none, hence the test for end(). A suggestion is made only where the near name is itself a
    // type with code.
    const bool nearCode = near != nearTypes_.end() && near->second
        && std::find(std::begin(codeTypes), std::end(codeTypes), *near->second) != std::end(codeTypes);
    faults_.add(offset, [&] {
        return pathThrough(frames_.size() - 1).field("code").text() + ": code is read only for the types "
            + std::string(codeTypes[0]) + " and " + std::string(codeTypes[1]) + ", not " + JsonPath::quote(type)
            + (nearCode ? "; did you mean " + JsonPath::quote(*near->second) + "?" : std::string());
    });
}

void ModelBuilder::uuid(std::string_view text, std::size_t offset)
{
    if (text.size() > JsonPath::maxQuoted) {
        fault(offset, "invalid UUID " + JsonPath::quote(std::string(text)));
        return;
    }
    try {
        raw.artifacts.back().uuid = alm::Uuid::fromString(text);
        // Set only once fromString() has returned, so after a refused uuid the offset is still 0
        // and endObject() makes one from the id.
        raw.artifactOffsets.back().uuid = offset;
    } catch (const std::invalid_argument& e) {
        fault(offset, e.what());
    }
}

// Only for a frame whose key is not noKey, which pathThrough() has checked; the number is a
// position in that container's table.
std::string ModelBuilder::keyName(const Frame& f) const
{
    if (f.container == Container::Interpreter) {
        return function_->first;
    }
    if (f.container == Container::Answers) {
        return answerId_;
    }
    return keysOf(f.container).first[f.key].name;
}

// Frames run from the outermost in. With the top at "artifacts", a list whose count is 4 and an
// artifact at "parent", three frames give artifacts[3].parent and two give artifacts[3].
JsonPath ModelBuilder::pathThrough(std::size_t count) const
{
    JsonPath p;
    for (std::size_t i = 0; i < count; ++i) {
        const Frame& f = frames_[i];
        if (f.container == Container::List) {
            if (f.count > 0) {
                p = p.index(f.count - 1);
            }
        } else if (f.key != noKey) {
            p = p.field(keyName(f));
        }
    }
    return p;
}

} // namespace qddash
