#pragma once

#include "dashboard/model/JsonPath.hpp"
#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/text/FaultList.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qddash {

// Where the values of a description stood in its text, by byte offset, for
// the faults found once the ids are resolved.
struct ArtifactOffsets {
    std::size_t id = 0;
    std::size_t parent = 0;
    std::size_t code = 0;
    std::size_t script = 0;
    // Zero when the uuid was derived from the id.
    std::size_t uuid = 0;
};

struct RawRelationship {
    std::string source;
    std::string destination;
    std::size_t sourceOffset = 0;
    std::size_t destinationOffset = 0;
    std::uint32_t kind = 1;
    bool connected = true;
};

using AnswerTable = std::map<std::string, std::map<std::size_t, std::uint64_t>>;

struct RawAnswer {
    AnswerTable::iterator function;
    std::string id;
    std::size_t offset;
    std::uint64_t count;
};

// A list of ids of the query, each with where it stood.
struct RawIds {
    std::vector<std::string> ids;
    std::vector<std::size_t> offsets;
};

// The parts of the document as read, ids not yet resolved. Deques: a
// section of unknown length grows without copying what it holds.
struct RawModel {
    std::deque<ArtifactDescription> artifacts;
    std::deque<ArtifactOffsets> artifactOffsets;
    std::deque<std::optional<std::string>> parents;
    std::vector<std::string> items;
    std::deque<std::size_t> itemOffsets;
    std::deque<RawRelationship> relationships;
    std::optional<RawIds> roots;
    std::optional<RawIds> leaves;
    std::optional<RawIds> queryArtifacts;
    std::optional<std::vector<std::uint64_t>> queryRelationships;
    std::vector<std::size_t> queryRelationshipOffsets;
    AnswerTable interpreter;
    std::vector<RawAnswer> answers;
    // Ids refused where they stood (empty, or the second id of one node): a
    // reference to one is not a fault of its own.
    std::vector<std::string> refusedIds;
    // The artifacts with a script, in file order.
    std::vector<std::size_t> scripted;
};

// Takes a parser's events, in document order, and reads the description from
// them as they come: every value is checked where it stands, and a fault
// (an unknown key, a value of the wrong type) is given to `faults` with the
// byte offset where its token starts; the value it concerns is then passed
// over, and reading goes on. Only the path of the current value is kept (a
// frame for each open object or array); its text is made only for a fault.
class ModelBuilder {
public:
    // Faults go to `faults`, types a slip away from a known one to `warnings`.
    ModelBuilder(FaultList& faults, FaultList& warnings, KnownFunctions functions)
        : faults_(faults), warnings_(warnings), functions_(functions)
    {
    }

    void null(std::size_t offset) { failExpected(beginValue(), offset, "null"); }
    void boolean(bool value, std::size_t offset);
    void numberUnsigned(std::uint64_t value, std::size_t offset);
    // A negative integer or one with a fraction or exponent, as written.
    void numberOther(std::string_view text, std::size_t offset);
    // A number too large for any numeric type.
    void numberOutOfRange(std::size_t offset);
    void string(std::string_view value, std::size_t offset);
    void startObject(std::size_t offset);
    void key(std::string_view name, std::size_t offset);
    void endObject();
    void startArray(std::size_t offset);
    void endArray() { frames_.pop_back(); }

    // The deepest nesting of arrays and objects read. A value that opens one
    // more is a fault, and the walk giving the events stops there: nothing
    // the text holds can make reading go deeper.
    static constexpr std::size_t maxDepth = 64;
    bool isTooDeep() const { return tooDeep_; }

    RawModel raw;

    // What a value is by where it stands, the objects that hold fixed keys,
    // and those keys (defined with the reading).
    enum class Slot : std::uint8_t;
    enum class Container : std::uint8_t;
    struct Key;

private:
    static constexpr std::uint8_t noKey = 0xFF;

    struct Frame {
        Container container;
        // An array's elements, or the value of an object's current key.
        Slot element;
        // Where the object or array starts, and its current key.
        std::size_t start;
        std::size_t offset;
        std::uint8_t key = noKey;
        std::uint32_t seen = 0;
        std::size_t count = 0;
    };

    static const char* expectation(Slot slot);
    static std::pair<const Key*, std::size_t> keysOf(Container container);

    void open(Container container, Slot element, std::size_t offset);
    Slot beginValue();
    // The fault of the current value; of key `key` of the current object.
    void fault(std::size_t offset, const std::string& message);
    void keyFault(std::size_t offset, std::string_view key, const std::string& message);
    // A value of the wrong type: what `slot` wants and what came (`got`);
    // none where the value is passed over.
    void failExpected(Slot slot, std::size_t offset, std::string_view got);
    void require(const Frame& top, Slot slot);
    void uuid(std::string_view text, std::size_t offset);
    void checkType(std::string_view type, std::size_t offset);
    // The fault of code on an artifact whose type code analysis does not
    // read, at the end of the artifact's object.
    void checkCode();
    std::string keyName(const Frame& f) const;
    JsonPath pathThrough(std::size_t count) const;
    JsonPath valuePath() const { return pathThrough(frames_.size()); }
    JsonPath objectPath() const { return pathThrough(frames_.size() - 1); }

    FaultList& faults_;
    FaultList& warnings_;
    KnownFunctions functions_;
    // Each type seen, with the known type it is a slip away from, if any.
    std::map<std::string, std::optional<std::string>, std::less<>> nearTypes_;
    std::vector<Frame> frames_;
    AnswerTable::iterator function_;
    std::string answerId_;
    bool tooDeep_ = false;
};

} // namespace qddash
