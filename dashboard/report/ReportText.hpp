#pragma once

#include "dashboard/sink/ReportSink.hpp"
#include "dashboard/text/EscapedText.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace qddash {

// A value as the text formats write it: a count, or a list's counts
// separated by blanks.
std::string valueText(const ResultValue& value);

// A list of artifact ids as the text formats write it, so that every id can
// be read back: the ids separated by one blank, the empty artifact (null)
// as the word "null", each id escaped with its blanks (appendEscaped), as is
// the first letter of an id that reads "null" ("%6Eull"). Ids are never
// empty.
std::string idListText(const std::vector<const std::string*>& ids);

// `text` as one CSV field, quoted where it holds a comma, a quote or a line
// break.
std::string csvField(const std::string& text);

} // namespace qddash
