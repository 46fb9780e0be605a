#pragma once

#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelGraph.hpp"

#include <optional>
#include <string>

namespace qddash {

// Where a violation is, as an editor, CI or code review follows it: the
// artifact it is about (subjectArtifact()), that artifact's address and id,
// and the path of the file artifact that holds it: the nearest ancestor by
// `parent` of a file type (artifacttype::isFile), else the model file.
struct ViolationPlace {
    std::string path;
    std::string address;
    std::optional<std::string> id;
    // The artifact, and whether `path` is a file artifact's.
    NodeIndex node = noNode;
    bool inFileArtifact = false;
};

ViolationPlace placeOf(const Violation& violation, const ModelGraph& graph, const std::string& modelPath);

} // namespace qddash
