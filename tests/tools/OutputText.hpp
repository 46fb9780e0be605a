#pragma once

// Reading the program's text output back as a user's script would.

#include <optional>
#include <string>
#include <vector>

namespace qdtest {

// The lines of `text`, without their line breaks.
std::vector<std::string> lines(const std::string& text);

// The fields of one CSV line: separated by commas, a field in double quotes
// may hold commas, and a doubled quote in it is one quote.
std::vector<std::string> csvFields(const std::string& line);

// A list of ids as the table and CSV write it: blank-separated, "null" the
// empty artifact (nullopt), "%XX" a byte.
std::vector<std::optional<std::string>> decodeIdList(const std::string& text);

} // namespace qdtest
