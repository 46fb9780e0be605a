#pragma once

#include "dashboard/model/ModelGraph.hpp"

#include <string>
#include <vector>

namespace qddash {

// For each of `candidates` (artifact nodes of `graph`) whether a wrapper of
// the TELVAR function `function` runs on it: where the model records an
// answer of `function` for it. A wrapper asked for by name (`named`) never
// gives silently nothing: where no candidate has an answer it runs on them
// all, and the interpreter's errors say what is missing.
std::vector<bool> answeredTargets(const ModelGraph& graph, const std::string& function,
                                  const std::vector<NodeIndex>& candidates, bool named);

} // namespace qddash
