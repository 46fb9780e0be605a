#pragma once

#include "dashboard/model/ModelBuilder.hpp"
#include "dashboard/model/ModelText.hpp"

namespace qddash {

// Gives the events of `text` to `builder` in document order, read with
// nlohmann's lexer, which names what is wrong with a text that is not JSON:
// its first syntax fault goes to `faults` with its line and column, and
// reading stops there. Returns whether the text was read to its end.
// Slower than the On-Demand walk, it reads the texts that walk refused.
bool walkLexed(const ModelText& text, ModelBuilder& builder, FaultList& faults);

} // namespace qddash
