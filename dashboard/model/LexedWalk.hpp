#pragma once

#include "dashboard/model/ModelBuilder.hpp"
#include "dashboard/model/ModelText.hpp"

namespace qddash {

// Gives the events of `text` to `builder` in document order, read with
// nlohmann's lexer, which names what is wrong with a text that is not JSON:
// its first fault is a ModelError "FILE:LINE:COLUMN: message". Slower than
// the On-Demand walk, it reads the texts that walk refused.
void walkLexed(const ModelText& text, ModelBuilder& builder, const ModelFaults& faults);

} // namespace qddash
