#include "tools/qd-dashboard/ProgramEnd.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

// GCC says so by these macros, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QD_TEARDOWN_CHECKED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QD_TEARDOWN_CHECKED
#endif
#endif

namespace qdcli {

bool skipsTeardown()
{
#ifdef QD_TEARDOWN_CHECKED
    return false;
#else
    return true;
#endif
}

int endRun(int status)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    if (skipsTeardown()) {
        // The kernel closes every descriptor and frees the pages before the
        // status is given, and no process of the program outlives it.
        std::_Exit(status);
    }
    return status;
}

} // namespace qdcli
