#pragma once

#include <cstdint>

namespace tlutil::contextmgr {

// Identifies an interpreter VM to the distributor.
using TvmID = std::int64_t;

// No particular VM: the distributor picks the one it runs the request in.
constexpr TvmID UndefinedTvmID = -1;

} // namespace tlutil::contextmgr
