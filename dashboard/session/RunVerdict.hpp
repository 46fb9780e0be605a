#pragma once

namespace qddash {

// How a run that got to its end went. Where several hold, the store's
// failure comes first, then a violated limit (the verdict a gate asks for),
// then a run that raised.
enum class RunVerdict {
    ok,
    // Some run raised; its error is reported and the others ran.
    runRaised,
    // A result is above its limit.
    limitViolated,
    // The store did not take the run; the message says why.
    notStored,
};

} // namespace qddash
