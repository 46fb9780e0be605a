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

extern "C" void removeTemporariesAndDie(int signal)
{
    // Another thread holds the signals: keep this one for release().
    int expected = holding;
    if (held.compare_exchange_strong(expected, signal) || expected != notHeld) {
        return;
    }
    for (std::atomic<const char*>& slot : temporaries) {
        const char* path = slot.exchange(nullptr);
        if (path != nullptr) {
            ::unlink(path);
        }
    }
    struct sigaction standard { };
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
    // The signal is blocked while its handler runs; it is delivered, with
    // its default action, once the handler returns.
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
