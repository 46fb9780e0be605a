#pragma once

namespace qddash {

// The program's exit statuses, as its help and docs/model-format.md list
// them; a stored run keeps the one its run ended with. A signal that ends
// the program gives 128 and its number instead.
enum class ExitStatus {
    Ok = 0,
    // Some run raised; its error is reported and the others ran.
    RunRaised = 1,
    // Nothing was run: a usage, model or bundle error, or a store that
    // cannot be used.
    NotRun = 2,
    // A result is above its limit.
    LimitViolated = 3,
    // An output could not be written: standard output, a file or the store.
    OutputFailed = 4,
};

constexpr int exitCode(ExitStatus status)
{
    return static_cast<int>(status);
}

} // namespace qddash
