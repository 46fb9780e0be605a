#include "dashboard/output/SignalCleanup.hpp"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <stdexcept>

namespace qddash {
namespace {

// Read by the signal handler: only lock-free atomics of plain pointers.
std::array<std::atomic<const char*>, SignalCleanup::capacity> temporaries {};

constexpr std::array<int, 4> cleanedSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// While held: `holding`, or the first signal that came meanwhile.
constexpr int notHeld = 0;
constexpr int holding = -1;
std::atomic<int> held {notHeld};
sigset_t maskBeforeHold;
struct sigaction pipeBeforeHold { };
int holdDepth = 0;

sigset_t cleanedSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : cleanedSignals) {
        sigaddset(&set, s);
    }
    return set;
}

void unlinkTemporaries()
{
    for (std::atomic<const char*>& slot : temporaries) {
        const char* path = slot.exchange(nullptr);
        if (path != nullptr) {
            ::unlink(path);
        }
    }
}

extern "C" void removeTemporariesAndDie(int signal)
{
    // Another thread holds the signals: keep this one for release().
    int expected = holding;
    if (held.compare_exchange_strong(expected, signal) || expected != notHeld) {
        return;
    }
    unlinkTemporaries();
    struct sigaction standard { };
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
    // The signal is blocked while its handler runs; it is delivered, with
    // its default action, once the handler returns.
}

// The signals of a fault of the program itself (a stack that overflowed,
// std::terminate): its temporaries go, and the signal's default action
// follows, a core dump where the system keeps one.
constexpr std::array<int, 5> faultSignals = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};

// A stack of its own for the fault handler, which a stack that overflowed
// leaves no room on.
alignas(16) std::array<char, 65536> faultStack;

extern "C" void removeTemporariesOnFault(int signal)
{
    unlinkTemporaries();
    // Installed with SA_RESETHAND: the signal, blocked while this runs, is
    // delivered with its default action once it returns, whether it was a
    // fault or sent.
    ::raise(signal);
}

} // namespace

void SignalCleanup::install()
{
    static_assert(std::atomic<const char*>::is_always_lock_free);
    static_assert(std::atomic<int>::is_always_lock_free);
    struct sigaction action { };
    action.sa_handler = removeTemporariesAndDie;
    action.sa_mask = cleanedSet();
    for (const int s : cleanedSignals) {
        // A signal ignored from the start (nohup, a background job) stays
        // ignored.
        struct sigaction previous { };
        if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            ::sigaction(s, &action, nullptr);
        }
    }
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);

    stack_t alternate {};
    alternate.ss_sp = faultStack.data();
    alternate.ss_size = faultStack.size();
    ::sigaltstack(&alternate, nullptr);
    struct sigaction fault { };
    fault.sa_handler = removeTemporariesOnFault;
    fault.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&fault.sa_mask);
    for (const int s : faultSignals) {
        ::sigaction(s, &fault, nullptr);
    }
}

std::size_t SignalCleanup::add(const char* path)
{
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
        const char* expected = nullptr;
        if (temporaries[i].compare_exchange_strong(expected, path)) {
            return i;
        }
    }
    throw std::length_error("more temporary output files than the signal cleanup can hold");
}

void SignalCleanup::remove(std::size_t slot)
{
    temporaries.at(slot).store(nullptr);
}

void SignalCleanup::hold()
{
    if (holdDepth++ != 0) {
        return;
    }
    // SIGPIPE is ignored rather than blocked: Linux keeps a blocked signal
    // pending even while it is ignored, and release() would deliver it.
    sigset_t set = cleanedSet();
    sigdelset(&set, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &set, &maskBeforeHold);
    held.store(holding);
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &pipeBeforeHold);
}

void SignalCleanup::release()
{
    if (--holdDepth != 0) {
        return;
    }
    ::sigaction(SIGPIPE, &pipeBeforeHold, nullptr);
    const int kept = held.exchange(notHeld);
    // A signal blocked meanwhile is delivered here and ends the program.
    ::pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr);
    if (kept > 0) {
        ::raise(kept);
    }
}

} // namespace qddash
