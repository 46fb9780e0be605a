#pragma once

namespace tlutil::cmddistributor {

// How a request ended in the interpreter.
enum inExecutionStatus : int {
    Completed = 0,
    Interrupted = 1,
    // The request could not be run or raised an error.
    Failed = 2,
};

// When the distributor takes a request off its queue: as soon as a worker picks it up, or only
// after it has completed. This stand-in records the mode; it runs every request the same way.
enum class WhenToDequeue : int {
    OnStart = 0,
    OnCompletion = 1,
};

} // namespace tlutil::cmddistributor
