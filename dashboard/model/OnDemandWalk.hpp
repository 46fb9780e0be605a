#pragma once

#include "dashboard/model/ModelBuilder.hpp"
#include "dashboard/model/ModelText.hpp"

namespace qddash {

// Gives the events of `text` to `builder` in document order, read with
// simdjson's On-Demand parser. Returns false, having stopped, where the text
// is not JSON (or nests deeper than the builder reads); the caller then has it
// worded by a lexer that names the fault. Every value is visited, so a
// value no key wants is checked as JSON too.
//
// The parser keeps about six bytes for each byte it is given, so the large
// arrays at the top level (artifacts, relationships) are given to it in
// windows of about a megabyte: the elements between two of the array's
// commas, those commas set to '[' and ']' while the window is read. The
// rest of the document is read as a copy with those arrays' contents left
// out. The text is as it was when this returns.
bool walkOnDemand(ModelText& text, ModelBuilder& builder);

} // namespace qddash
