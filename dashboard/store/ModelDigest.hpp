#pragma once

#include <string>
#include <string_view>

namespace qddash {

// The SHA-256 of `bytes`, as 64 lower-case hex digits.
std::string sha256Of(std::string_view bytes);

} // namespace qddash
