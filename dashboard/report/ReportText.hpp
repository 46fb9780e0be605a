#pragma once

#include "dashboard/run/ReportSink.hpp"
#include <string>

namespace qddash {

// A value as the text formats write it: a count, or a list's counts
// separated by blanks.
std::string valueText(const ResultValue& value);

// `text` as one CSV field, quoted where it holds a comma, a quote or a line
// break.
std::string csvField(const std::string& text);

} // namespace qddash
