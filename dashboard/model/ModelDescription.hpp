#pragma once

#include "dashboard/status/DashboardError.hpp"
#include "host/alm/Uuid.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qddash {

class ModelText;

// One end of a relationship or a query root/leaf: an artifact or an item of
// the description, by its index in `artifacts` or `items`.
struct NodeRef {
    enum class Kind { Artifact, Item };
    Kind kind = Kind::Artifact;
    std::size_t index = 0;

    friend bool operator==(const NodeRef& a, const NodeRef& b) { return a.kind == b.kind && a.index == b.index; }
};

struct ArtifactDescription {
    std::string id;
    std::string type;
    std::string address;
    alm::Uuid uuid;
    std::optional<std::size_t> parent;
    std::optional<std::string> code;
    std::optional<std::string> script;
};

struct RelationshipDescription {
    NodeRef source;
    NodeRef destination;
    std::uint32_t kind = 1;
    bool connected = true;
};

struct QueryDescription {
    std::vector<NodeRef> roots;
    std::vector<NodeRef> leaves;
    std::vector<std::size_t> artifacts;
    std::vector<std::size_t> relationships;
};

// A model description with every id resolved and every query key filled
// in, so that loading it cannot fail on a reference.
struct ModelDescription {
    std::deque<ArtifactDescription> artifacts;
    std::vector<std::string> items;
    std::vector<RelationshipDescription> relationships;
    QueryDescription query;
    // Recorded answers: function name, then artifact index, then the count.
    std::map<std::string, std::map<std::size_t, std::uint64_t>> interpreter;
    // The lookup key of each artifact's script, in the artifacts' order,
    // no two alike.
    std::vector<std::u16string> scriptKeys;
    // What the description holds that is likely not meant (a type a slip
    // away from one the metrics know, code whose comment or string never
    // closes), one a line as "FILE:LINE:COLUMN: warning: <json path>:
    // message", in file order.
    std::vector<std::string> warnings;
};

// The interpreter functions a description may record answers of, when the
// caller knows them (the functions behind the service's wrapper algorithms);
// null: any. A function outside them is refused where its name stands.
using KnownFunctions = const std::set<std::string>*;

// Reads the model description `text` (UTF-8 JSON), naming `fileName` in
// errors. Throws a DashboardError of category Model naming every fault: each
// on a line of its own, in file order, as "FILE:LINE:COLUMN: <json path>:
// message" ("FILE:LINE:COLUMN: message" for JSON syntax), at most twenty and
// then how many more; nothing else escapes apart from std::bad_alloc.
ModelDescription readModelDescription(const std::string& text, const std::string& fileName,
                                      KnownFunctions functions = nullptr);

// Reads the description from the open `descriptor` (a file, a pipe, a FIFO:
// it is read whole first, never rewound), naming `fileName` in errors; a
// failed read is a model error too.
ModelDescription readModelDescription(int descriptor, const std::string& fileName, KnownFunctions functions = nullptr);

// Reads the file at `path`; a file that cannot be read is a model error too.
ModelDescription readModelDescriptionFile(const std::string& path, KnownFunctions functions = nullptr);

// Reads the description from `text`, a buffer its caller keeps, so that what
// else it takes of the model (its digest) is of the very bytes parsed.
ModelDescription readModelDescription(ModelText& text, const std::string& fileName, KnownFunctions functions = nullptr);

} // namespace qddash
