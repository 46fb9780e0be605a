#pragma once

#include <string>

namespace metric {

// Runs the TELVAR function `functionName` in the current interpreter VM with
// the one text input `argument`, waits for it, and returns its first output
// as text.
std::u16string callInterpreterFunction(const std::string& functionName, const std::u16string& argument);

} // namespace metric
