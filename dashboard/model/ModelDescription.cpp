#include "dashboard/model/ModelDescription.hpp"

#include "dashboard/model/DefaultQuery.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <utility>

namespace qddash {
namespace {

using Json = nlohmann::json;

// A location in the description, rendered as `artifacts[3].parent` or
// `interpreter["metric.internal.algorithms.BlockCount"].m`.
class Path {
public:
    Path field(const std::string& key) const
    {
        Path p = *this;
        if (isPlainName(key)) {
            p.text_ += (p.text_.empty() ? "" : ".") + key;
        } else {
            p.text_ += "[" + Json(key).dump() + "]";
        }
        return p;
    }

    Path index(std::size_t i) const
    {
        Path p = *this;
        p.text_ += "[" + std::to_string(i) + "]";
        return p;
    }

    std::string text() const { return text_.empty() ? "top level" : text_; }

private:
    static bool isPlainName(const std::string& key)
    {
        if (key.empty() || (key[0] >= '0' && key[0] <= '9')) {
            return false;
        }
        for (const char c : key) {
            const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            if (!word) {
                return false;
            }
        }
        return true;
    }

    std::string text_;
};

std::string quoted(const std::string& text)
{
    return Json(text).dump();
}

struct RawRelationship {
    std::string source;
    std::string destination;
    std::uint32_t kind = 1;
    bool connected = true;
};

// Turns JSON values into description fields, raising ModelError with the
// value's path.
class Reader {
public:
    explicit Reader(std::string fileName) : fileName_(std::move(fileName)) { }

    [[noreturn]] void fail(const Path& path, const std::string& message) const
    {
        throw ModelError(fileName_ + ": " + path.text() + ": " + message);
    }

    const Json::object_t& object(const Json& value, const Path& path) const
    {
        if (!value.is_object()) {
            fail(path, "expected an object");
        }
        return *value.get_ptr<const Json::object_t*>();
    }

    const Json::array_t& array(const Json& value, const Path& path) const
    {
        if (!value.is_array()) {
            fail(path, "expected an array");
        }
        return *value.get_ptr<const Json::array_t*>();
    }

    std::string string(const Json& value, const Path& path) const
    {
        if (!value.is_string()) {
            fail(path, "expected a string");
        }
        return value.get<std::string>();
    }

    bool boolean(const Json& value, const Path& path) const
    {
        if (!value.is_boolean()) {
            fail(path, "expected true or false");
        }
        return value.get<bool>();
    }

    std::uint64_t unsignedInteger(const Json& value, const Path& path, std::uint64_t max, const char* what) const
    {
        if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
            fail(path, std::string("expected ") + what);
        }
        return value.get<std::uint64_t>();
    }

    // The members of `value`, an object whose keys must all be in `known`.
    const Json::object_t& members(const Json& value, const Path& path, std::initializer_list<const char*> known) const
    {
        const Json::object_t& object = this->object(value, path);
        for (const auto& [key, member] : object) {
            bool found = false;
            for (const char* k : known) {
                found = found || key == k;
            }
            if (!found) {
                fail(path.field(key), "unknown key");
            }
        }
        return object;
    }

    const Json& required(const Json::object_t& object, const Path& path, const char* key) const
    {
        const auto it = object.find(key);
        if (it == object.end()) {
            fail(path.field(key), "missing (required)");
        }
        return it->second;
    }

    static const Json* optional(const Json::object_t& object, const char* key)
    {
        const auto it = object.find(key);
        return it == object.end() ? nullptr : &it->second;
    }

    // Fills `a` and the id of its parent, `parent`, which is resolved once
    // every id is known.
    void artifact(const Json& value, const Path& path, ArtifactDescription& a, std::optional<std::string>& parent) const
    {
        const Json::object_t& m = members(value, path, {"id", "type", "address", "uuid", "parent", "code", "script"});
        a.id = string(required(m, path, "id"), path.field("id"));
        if (a.id.empty()) {
            fail(path.field("id"), "must not be empty");
        }
        a.type = string(required(m, path, "type"), path.field("type"));
        if (const Json* v = optional(m, "address")) {
            a.address = string(*v, path.field("address"));
        }
        if (const Json* v = optional(m, "uuid")) {
            try {
                a.uuid = alm::Uuid::fromString(string(*v, path.field("uuid")));
            } catch (const std::invalid_argument& e) {
                fail(path.field("uuid"), e.what());
            }
        } else {
            a.uuid = alm::Uuid::fromName(a.id);
        }
        if (const Json* v = optional(m, "parent")) {
            parent = string(*v, path.field("parent"));
        }
        if (const Json* v = optional(m, "code")) {
            a.code = string(*v, path.field("code"));
        }
        if (const Json* v = optional(m, "script")) {
            a.script = string(*v, path.field("script"));
        }
    }

    std::string item(const Json& value, const Path& path) const
    {
        const Json::object_t& m = members(value, path, {"id"});
        std::string id = string(required(m, path, "id"), path.field("id"));
        if (id.empty()) {
            fail(path.field("id"), "must not be empty");
        }
        return id;
    }

    RawRelationship relationship(const Json& value, const Path& path) const
    {
        const Json::object_t& m = members(value, path, {"source", "destination", "kind", "connected"});
        RawRelationship r;
        r.source = string(required(m, path, "source"), path.field("source"));
        r.destination = string(required(m, path, "destination"), path.field("destination"));
        if (const Json* v = optional(m, "kind")) {
            r.kind = static_cast<std::uint32_t>(
                unsignedInteger(*v, path.field("kind"), UINT32_MAX, "an unsigned 32-bit integer"));
        }
        if (const Json* v = optional(m, "connected")) {
            r.connected = boolean(*v, path.field("connected"));
        }
        return r;
    }

private:
    std::string fileName_;
};

// The sections whose elements are read one by one while parsing, so that
// the parsed document never holds them all.
enum class Section { None, Artifacts, Items, Relationships };

Section sectionOf(const std::string& key)
{
    if (key == "artifacts") {
        return Section::Artifacts;
    }
    if (key == "items") {
        return Section::Items;
    }
    if (key == "relationships") {
        return Section::Relationships;
    }
    return Section::None;
}

// Follows the parser through the document: the path to the current value,
// duplicate keys, and the elements of the three sections, which it reads and
// drops from the document as each one ends.
class Tracker {
public:
    explicit Tracker(const Reader& reader) : reader_(reader) { }

    bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed)
    {
        switch (event) {
        case Json::parse_event_t::object_start:
            enterValue(true);
            frames_.push_back(Frame {false, {}, 0, {}});
            return true;
        case Json::parse_event_t::array_start:
            enterValue(false);
            frames_.push_back(Frame {true, {}, 0, {}});
            return true;
        case Json::parse_event_t::key: {
            Frame& top = frames_.back();
            top.key = parsed.get<std::string>();
            if (!top.keys.insert(top.key).second) {
                reader_.fail(path(), "duplicate key");
            }
            return true;
        }
        case Json::parse_event_t::value:
            enterValue(false);
            return true;
        case Json::parse_event_t::array_end:
            frames_.pop_back();
            return true;
        case Json::parse_event_t::object_end: {
            const Section section = elementSection();
            frames_.pop_back();
            if (section != Section::None) {
                readElement(section, parsed, path());
                return false;
            }
            return true;
        }
        }
        return true;
    }

    // Deques: a section of unknown length grows without copying what it
    // holds.
    std::deque<ArtifactDescription> artifacts;
    std::deque<std::optional<std::string>> parents;
    std::vector<std::string> items;
    std::deque<RawRelationship> relationships;

private:
    struct Frame {
        bool array;
        std::string key;
        std::size_t count;
        std::set<std::string> keys;
    };

    // A new value starts in the current container; an element of a section
    // must be an object.
    void enterValue(bool isObject)
    {
        if (frames_.empty() || !frames_.back().array) {
            return;
        }
        ++frames_.back().count;
        if (!isObject && frames_.size() == 2 && !frames_[0].array && sectionOf(frames_[0].key) != Section::None) {
            reader_.fail(path(), "expected an object");
        }
    }

    // The section whose element the innermost object is, if it is one.
    Section elementSection() const
    {
        if (frames_.size() != 3 || frames_[0].array || !frames_[1].array) {
            return Section::None;
        }
        return sectionOf(frames_[0].key);
    }

    void readElement(Section section, const Json& value, const Path& p)
    {
        switch (section) {
        case Section::Artifacts:
            artifacts.emplace_back();
            parents.emplace_back();
            reader_.artifact(value, p, artifacts.back(), parents.back());
            break;
        case Section::Items:
            items.push_back(reader_.item(value, p));
            break;
        case Section::Relationships:
            relationships.push_back(reader_.relationship(value, p));
            break;
        case Section::None:
            break;
        }
    }

public:
    // Where the value being read now stands, before the parser reports it.
    Path pending() const
    {
        if (frames_.empty()) {
            return Path();
        }
        const Frame& top = frames_.back();
        const Path p = pathOf(frames_.size() - 1);
        if (top.array) {
            return p.index(top.count);
        }
        return top.keys.empty() ? p : p.field(top.key);
    }

private:
    Path path() const { return pathOf(frames_.size()); }

    // The path through the outermost `count` frames.
    Path pathOf(std::size_t count) const
    {
        Path p;
        for (std::size_t i = 0; i < count; ++i) {
            const Frame& f = frames_[i];
            if (f.array) {
                p = f.count == 0 ? p : p.index(f.count - 1);
            } else if (!f.keys.empty()) {
                p = p.field(f.key);
            }
        }
        return p;
    }

    const Reader& reader_;
    std::vector<Frame> frames_;
};

// Counts lines and columns over a text given in pieces; columns count
// characters.
class Position {
public:
    void feed(const char* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == '\n') {
                ++line_;
                column_ = 1;
            } else if ((c & 0xC0U) != 0x80U) {
                ++column_;
            }
        }
    }

    std::string text() const { return std::to_string(line_) + ":" + std::to_string(column_); }

private:
    std::size_t line_ = 1;
    std::size_t column_ = 1;
};

// The bytes before the one at `byte` (1-based, as the parser counts).
std::size_t bytesBefore(std::size_t byte)
{
    return byte == 0 ? 0 : byte - 1;
}

// "FILE:LINE:COLUMN: message" for a syntax error at `position`.
ModelError syntaxError(const std::string& fileName, const Position& position, const std::string& what)
{
    // The parser's text reads "[json.exception...] parse error at line L,
    // column C: what"; only "what" is kept.
    std::string message = what;
    const std::size_t at = message.find("column ");
    const std::size_t colon = at == std::string::npos ? std::string::npos : message.find(": ", at);
    if (colon != std::string::npos) {
        message = message.substr(colon + 2);
    }
    return ModelError(fileName + ":" + position.text() + ": " + message);
}

// A file's bytes in blocks, for the parser: the text is never held whole.
// A read error ends the bytes and is kept.
class FileBytes {
public:
    explicit FileBytes(std::FILE* file) : file_(file) { }

    bool atEnd()
    {
        if (next_ == size_ && file_ != nullptr) {
            next_ = 0;
            size_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
            if (size_ == 0) {
                error_ = std::ferror(file_) != 0 ? errno : 0;
                file_ = nullptr;
            }
        }
        return next_ == size_;
    }
    char get() const { return buffer_[next_]; }
    void advance() { ++next_; }
    // The errno of a failed read, or 0.
    int getError() const { return error_; }

private:
    std::FILE* file_;
    std::array<char, 65536> buffer_ {};
    std::size_t next_ = 0;
    std::size_t size_ = 0;
    int error_ = 0;
};

// An input iterator over FileBytes; every iterator at the end compares equal.
class FileByteIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    FileByteIterator() = default;
    explicit FileByteIterator(FileBytes& bytes) : bytes_(&bytes) { }

    char operator*() const { return bytes_->get(); }
    FileByteIterator& operator++()
    {
        bytes_->advance();
        return *this;
    }
    friend bool operator==(const FileByteIterator& a, const FileByteIterator& b) { return a.atEnd() == b.atEnd(); }
    friend bool operator!=(const FileByteIterator& a, const FileByteIterator& b) { return !(a == b); }

private:
    bool atEnd() const { return bytes_ == nullptr || bytes_->atEnd(); }

    FileBytes* bytes_ = nullptr;
};

// Resolves ids to nodes through the nodes sorted by id: a few bytes a node,
// where a hash map of the ids would hold a copy of each.
class Resolver {
public:
    Resolver(const Reader& reader, const std::deque<ArtifactDescription>& artifacts,
             const std::vector<std::string>& items)
        : reader_(reader), artifacts_(artifacts), items_(items)
    {
    }

    // Sorts the ids and refuses the first node, in file order (artifacts,
    // then items), that repeats an earlier node's id or an earlier
    // artifact's uuid; at one artifact the id is checked first.
    void ids()
    {
        const std::size_t count = artifacts_.size() + items_.size();
        if (count >= UINT32_MAX) {
            reader_.fail(Path().field("artifacts"), "more artifacts and items than this program can hold");
        }
        byId_.resize(count);
        std::iota(byId_.begin(), byId_.end(), 0U);
        std::stable_sort(byId_.begin(), byId_.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return id(a) < id(b); });
        const auto idRepeat = firstRepeat(byId_, [this](std::uint32_t a, std::uint32_t b) { return id(a) == id(b); });

        std::vector<std::uint32_t> byUuid(artifacts_.size());
        std::iota(byUuid.begin(), byUuid.end(), 0U);
        const auto uuid = [this](std::uint32_t a) -> const alm::Uuid::Bytes& { return artifacts_[a].uuid.bytes(); };
        std::stable_sort(byUuid.begin(), byUuid.end(),
                         [&uuid](std::uint32_t a, std::uint32_t b) { return uuid(a) < uuid(b); });
        const auto uuidRepeat
            = firstRepeat(byUuid, [&uuid](std::uint32_t a, std::uint32_t b) { return uuid(a) == uuid(b); });

        if (idRepeat && (!uuidRepeat || idRepeat->first <= uuidRepeat->first)) {
            reader_.fail(pathOf(idRepeat->first).field("id"),
                         "duplicate id " + quoted(id(idRepeat->first)) + " (also " + pathOf(idRepeat->second).text()
                             + ")");
        }
        if (uuidRepeat) {
            reader_.fail(pathOf(uuidRepeat->first).field("uuid"),
                         "duplicate uuid " + artifacts_[uuidRepeat->first].uuid.toString() + " (also "
                             + pathOf(uuidRepeat->second).text() + ")");
        }
    }

    NodeRef node(const std::string& key, const Path& path) const
    {
        const auto it = std::lower_bound(byId_.begin(), byId_.end(), key,
                                         [this](std::uint32_t n, const std::string& k) { return id(n) < k; });
        if (it == byId_.end() || id(*it) != key) {
            reader_.fail(path, "unknown id " + quoted(key));
        }
        return *it < artifacts_.size() ? NodeRef {NodeRef::Kind::Artifact, *it}
                                       : NodeRef {NodeRef::Kind::Item, *it - artifacts_.size()};
    }

    std::size_t artifact(const std::string& id, const Path& path) const
    {
        const NodeRef ref = node(id, path);
        if (ref.kind != NodeRef::Kind::Artifact) {
            reader_.fail(path, quoted(id) + " is an item, not an artifact");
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

    // In `sorted` (stably sorted, so equal runs keep file order), the node
    // that comes first in the file among those repeating an earlier one, and
    // the first of its run.
    template <typename Equal>
    static std::optional<std::pair<std::uint32_t, std::uint32_t>> firstRepeat(const std::vector<std::uint32_t>& sorted,
                                                                              const Equal& equal)
    {
        std::optional<std::pair<std::uint32_t, std::uint32_t>> first;
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            if (equal(sorted[i - 1], sorted[i]) && (i < 2 || !equal(sorted[i - 2], sorted[i]))
                && (!first || sorted[i] < first->first)) {
                first = std::make_pair(sorted[i], sorted[i - 1]);
            }
        }
        return first;
    }

    const Reader& reader_;
    const std::deque<ArtifactDescription>& artifacts_;
    const std::vector<std::string>& items_;
    std::vector<std::uint32_t> byId_;
};

void readQuery(const Reader& reader, const Resolver& resolver, const Json& value, std::size_t relationshipCount,
               ModelDescription& model)
{
    const Path path = Path().field("query");
    const Json::object_t& m = reader.members(value, path, {"roots", "leaves", "artifacts", "relationships"});
    QueryDescription& q = model.query;
    const auto ids = [&](const char* key, auto&& add) {
        const Json* v = Reader::optional(m, key);
        if (v == nullptr) {
            return false;
        }
        const Json::array_t& list = reader.array(*v, path.field(key));
        for (std::size_t i = 0; i < list.size(); ++i) {
            add(list[i], path.field(key).index(i));
        }
        return true;
    };
    const bool roots
        = ids("roots", [&](const Json& v, const Path& p) { q.roots.push_back(resolver.node(reader.string(v, p), p)); });
    const bool leaves = ids(
        "leaves", [&](const Json& v, const Path& p) { q.leaves.push_back(resolver.node(reader.string(v, p), p)); });
    const bool artifacts = ids("artifacts", [&](const Json& v, const Path& p) {
        q.artifacts.push_back(resolver.artifact(reader.string(v, p), p));
    });
    const bool relationships = ids("relationships", [&](const Json& v, const Path& p) {
        const std::uint64_t index = reader.unsignedInteger(v, p, UINT64_MAX, "a relationship index");
        if (index >= relationshipCount) {
            reader.fail(p,
                        "index " + std::to_string(index) + " out of range (" + std::to_string(relationshipCount)
                            + " relationships)");
        }
        q.relationships.push_back(static_cast<std::size_t>(index));
    });
    completeQuery(model, GivenQueryKeys {roots, leaves, artifacts, relationships});
}

void readInterpreter(const Reader& reader, const Resolver& resolver, const Json& value, ModelDescription& model)
{
    const Path path = Path().field("interpreter");
    for (const auto& [function, answers] : reader.object(value, path)) {
        const Path fp = path.field(function);
        std::map<std::size_t, std::uint64_t>& table = model.interpreter[function];
        for (const auto& [id, count] : reader.object(answers, fp)) {
            const Path ap = fp.field(id);
            table[resolver.artifact(id, ap)] = reader.unsignedInteger(count, ap, UINT64_MAX, "an unsigned count");
        }
    }
}

} // namespace

namespace {

// The model once the parser, which `parse` runs with the tracker, has read
// the document; `syntaxPosition` gives where a syntax error's byte lies.
template <typename Parse, typename SyntaxPosition>
ModelDescription readDocument(const std::string& fileName, const Parse& parse, const SyntaxPosition& syntaxPosition)
{
    const Reader reader(fileName);
    Tracker tracker(reader);
    Json root;
    try {
        root = parse(tracker);
    } catch (const Json::parse_error& e) {
        throw syntaxError(fileName, syntaxPosition(e.byte), e.what());
    } catch (const Json::out_of_range&) {
        // A number too large for any numeric type.
        reader.fail(tracker.pending(), "number out of range");
    }

    const Path top;
    const Json::object_t& m = reader.members(
        root, top, {"format", "version", "artifacts", "items", "relationships", "query", "interpreter"});
    if (const Json* v = Reader::optional(m, "format")) {
        if (reader.string(*v, top.field("format")) != "qd-model") {
            reader.fail(top.field("format"), "expected \"qd-model\"");
        }
    }
    if (const Json* v = Reader::optional(m, "version")) {
        const std::uint64_t version = reader.unsignedInteger(*v, top.field("version"), UINT64_MAX, "a version number");
        if (version != 1) {
            reader.fail(top.field("version"), "unsupported version " + std::to_string(version) + " (this reads 1)");
        }
    }
    // The sections' elements were taken out while parsing; what is left must
    // still be an array.
    reader.array(reader.required(m, top, "artifacts"), top.field("artifacts"));
    for (const char* key : {"items", "relationships"}) {
        if (const Json* v = Reader::optional(m, key)) {
            reader.array(*v, top.field(key));
        }
    }

    ModelDescription model;
    model.artifacts = std::move(tracker.artifacts);
    model.items = std::move(tracker.items);
    Resolver resolver(reader, model.artifacts, model.items);
    resolver.ids();

    for (std::size_t i = 0; i < model.artifacts.size(); ++i) {
        const std::optional<std::string>& parent = tracker.parents[i];
        if (parent) {
            model.artifacts[i].parent = resolver.artifact(*parent, top.field("artifacts").index(i).field("parent"));
        } else if (model.artifacts[i].script) {
            // A script is looked up by the stem of its parent's address.
            reader.fail(top.field("artifacts").index(i).field("script"),
                        "the artifact has no parent, so its script could never be looked up");
        }
    }
    tracker.parents = {};
    model.relationships.reserve(tracker.relationships.size());
    for (std::size_t i = 0; i < tracker.relationships.size(); ++i) {
        const RawRelationship& raw = tracker.relationships[i];
        const Path p = top.field("relationships").index(i);
        model.relationships.push_back(RelationshipDescription {resolver.node(raw.source, p.field("source")),
                                                               resolver.node(raw.destination, p.field("destination")),
                                                               raw.kind, raw.connected});
    }
    tracker.relationships = {};

    static const Json emptyQuery = Json::object();
    const Json* query = Reader::optional(m, "query");
    readQuery(reader, resolver, query != nullptr ? *query : emptyQuery, model.relationships.size(), model);
    if (const Json* v = Reader::optional(m, "interpreter")) {
        readInterpreter(reader, resolver, *v, model);
    }
    return model;
}

} // namespace

ModelDescription readModelDescription(const std::string& text, const std::string& fileName)
{
    return readDocument(
        fileName, [&text](Tracker& tracker) { return Json::parse(text, std::ref(tracker)); },
        [&text](std::size_t byte) {
            Position position;
            position.feed(text.data(), std::min(bytesBefore(byte), text.size()));
            return position;
        });
}

ModelDescription readModelDescriptionFile(const std::string& path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        throw ModelError(path + ": cannot be read (" + std::strerror(errno) + ")");
    }
    const auto cannotRead
        = [&path](int error) { return ModelError(path + ": cannot be read (" + std::strerror(error) + ")"); };
    // The parser reads the file in blocks; a syntax error's line and column
    // are counted by reading the file again up to it.
    FileBytes bytes(file.get());
    try {
        ModelDescription model = readDocument(
            path,
            [&bytes](Tracker& tracker) {
                return Json::parse(FileByteIterator(bytes), FileByteIterator(), std::ref(tracker));
            },
            [&file, &bytes, &cannotRead](std::size_t byte) {
                if (bytes.getError() != 0) {
                    throw cannotRead(bytes.getError());
                }
                Position position;
                std::rewind(file.get());
                std::array<char, 65536> buffer {};
                for (std::size_t left = bytesBefore(byte); left > 0;) {
                    const std::size_t n = std::fread(buffer.data(), 1, std::min(left, buffer.size()), file.get());
                    if (n == 0) {
                        break;
                    }
                    position.feed(buffer.data(), n);
                    left -= n;
                }
                return position;
            });
        if (bytes.getError() != 0) {
            throw cannotRead(bytes.getError());
        }
        return model;
    } catch (const ModelError&) {
        // A read error is what went wrong, whatever the parser made of the
        // bytes before it.
        if (bytes.getError() != 0) {
            throw cannotRead(bytes.getError());
        }
        throw;
    }
}

} // namespace qddash
