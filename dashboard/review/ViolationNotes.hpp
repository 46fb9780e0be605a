#pragma once

#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelGraph.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace qddash {

// Writes each violation as one line that an editor or CI can follow, its
// place first: `PATH: error: METRIC VALUE above LIMIT: ADDRESS (ID) [CLASS]`
// for one that fails the gate, `note:` for one kept from the baseline.
void writeViolationNotes(std::ostream& out, const std::vector<Violation>& violations, const ModelGraph& graph,
                         const std::string& modelPath);

} // namespace qddash
