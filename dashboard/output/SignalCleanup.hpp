#pragma once

#include <cstddef>

namespace qddash {

// Removes the program's temporary output files when a signal ends it. After
// install(), SIGINT, SIGTERM, SIGHUP and SIGPIPE unlink every temporary
// still registered and then end the program by the same signal with its
// default action, so that the caller sees the signal's status (128 + N in a
// shell); a signal that was ignored when the program started stays ignored.
// SIGXFSZ is ignored: a write beyond the file size limit then fails
// with EFBIG and is reported like any other failed write. A fault of the
// program (SIGSEGV, also of a stack that overflowed, SIGBUS, SIGABRT,
// SIGFPE, SIGILL) removes the temporaries too, then has its default action.
class SignalCleanup {
public:
    static constexpr std::size_t capacity = 16;

    static void install();

    // Registers the temporary file `path`, which must stay valid until
    // removed; the slot to remove it by. Throws std::length_error when
    // `capacity` temporaries are registered already.
    static std::size_t add(const char* path);
    static void remove(std::size_t slot);

    // Until release(), an ending signal waits: it is blocked on this thread,
    // and one that another thread takes is kept. release() then ends the
    // program by it, as if it came then. SIGPIPE is ignored meanwhile, so
    // that a write to a closed pipe fails (EPIPE) rather than ending the
    // program between two steps of a commit. Nested holds on one thread
    // act at the outermost.
    static void hold();
    static void release();
};

// SignalCleanup::hold() for the life of the object.
class HeldSignals {
public:
    HeldSignals() { SignalCleanup::hold(); }
    ~HeldSignals() { SignalCleanup::release(); }

    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
};

} // namespace qddash
