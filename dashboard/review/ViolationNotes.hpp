#pragma once

#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelGraph.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace qddash {

// Writes each violation that fails the gate as one line that an editor or
// CI can follow, its place first: `PATH: error: METRIC VALUE above LIMIT:
// ADDRESS (ID) [CLASS]`; then one note that counts those kept from the
// baseline, which a model with much debt would otherwise fill the log with.
void writeViolationNotes(std::ostream& out, const std::vector<Violation>& violations, const ModelGraph& graph,
                         const std::string& modelPath);

} // namespace qddash
