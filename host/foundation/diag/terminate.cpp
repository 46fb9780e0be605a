/*
 * Keeps the process-wide assertion switch and reports failed conditions before aborting;
 * terminate() itself does not consult the switch.
 */
#include "host/foundation/diag/terminate.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<bool> assertionsActive {true};
}

bool fl_diag_terminate()
{
    return assertionsActive.load();
}

namespace foundation::core::diag {

void terminate(const char* condition, const char* file, int line, const char* function)
{
    std::fprintf(stderr, "%s:%d: %s: assertion failed: %s\n", file, line, function, condition);
    // abort() need not flush streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

void setAssertionsActive(bool active)
{
    assertionsActive.store(active);
}

} // namespace foundation::core::diag
