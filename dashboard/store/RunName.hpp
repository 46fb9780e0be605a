#pragma once

#include "dashboard/store/StoredRun.hpp"

#include <string>
#include <vector>

namespace qddash {

// The run of `runs` (oldest first) that `name` names, as people name runs:
// its number, `last` (the newest), `last~N` (N before the newest), or a
// label (the newest run with that label). Throws a store error naming
// `store`, what was asked for and how runs are named there.
const RunRecord& findRun(const std::vector<RunRecord>& runs, const std::string& name, const std::string& store);

} // namespace qddash
