#pragma once

namespace qddash {

// How a run that got to its end went. Where several hold, the store's
// failure comes first, then a violated limit (the verdict a gate asks for),
// then a run that raised.
enum class RunVerdict {
    Ok,
    // Some run raised; its error is reported and the others ran.
    RunRaised,
    // A result is above its limit.
    LimitViolated,
    // The store did not take the run; the message says why.
    NotStored,
};

// The program's exit status for `verdict`, which the store also keeps with
// the run: 0 ok, 1 some run raised, 3 a limit violated, 4 not stored.
constexpr int exitStatusOf(RunVerdict verdict)
{
    switch (verdict) {
    case RunVerdict::Ok:
        return 0;
    case RunVerdict::RunRaised:
        return 1;
    case RunVerdict::LimitViolated:
        return 3;
    case RunVerdict::NotStored:
        break;
    }
    return 4;
}

} // namespace qddash
