#pragma once

#include "dashboard/sink/ReportSink.hpp"
#include <string>
#include <string_view>
#include <vector>

namespace qddash {

// A value as the text formats write it: a count, or a list's counts
// separated by blanks.
std::string valueText(const ResultValue& value);

// Appends `text` to `out` with '%', the control characters (C0, DEL and, in
// UTF-8, C1) and, where `blankToo`, the blank written as "%XX" escapes of
// their bytes (two upper-case hex digits), so that no text breaks a row or
// reaches a terminal as a command, and every text can be read back.
void appendEscaped(std::string& out, std::string_view text, bool blankToo);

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
