#pragma once

#include <string>

namespace qddash {

// The SHA-256 of the bytes of the file at `path`, as 64 lower-case hex
// digits. Throws a store error naming the file when it cannot be read.
std::string sha256OfFile(const std::string& path);

// The SHA-256 of `bytes`, likewise.
std::string sha256Of(const std::string& bytes);

} // namespace qddash
