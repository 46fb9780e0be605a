#pragma once

// The program's exit statuses, as its help and docs/model-format.md list them.

#include "dashboard/session/RunVerdict.hpp"

#include <stdexcept>

namespace qdcli {

constexpr int exitOk = 0;
constexpr int exitRunFailed = 1;
constexpr int exitNotRun = 2;
constexpr int exitLimitViolated = 3;
constexpr int exitOutputFailed = 4;

// The status of a run that got to its end.
using qddash::exitStatusOf;

// Raised for what makes the program stop before running anything.
class Stop : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qdcli
