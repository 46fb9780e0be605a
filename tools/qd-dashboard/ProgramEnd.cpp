#include "tools/qd-dashboard/ProgramEnd.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

// GCC says so by these macros, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QD_TEARDOWN_CHECKED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QD_TEARDOWN_CHECKED
#endif
#endif

namespace qdcli {
namespace {

// The freeing of the memory handed to a helper process that shares it. The
// kernel frees a process's pages when the last process using them ends,
// which takes tens of milliseconds for the gigabyte a large model fills;
// the helper waits for the program to end first, so that the program's
// status is there at once and the helper frees the pages after it.
alignas(16) std::array<char, 16384> helperStack;
int parentGone = -1;
unsigned fileLimit = 1024;

int freeMemoryAfterParent(void* /*unused*/)
{
    // Only system calls here: the helper runs on the program's memory
    // without a thread of its own in the C library. It keeps no file open,
    // so that a reader of the program's output sees its end with it.
    if (::syscall(SYS_close_range, 0U, static_cast<unsigned>(parentGone) - 1U, 0U) != 0
        || ::syscall(SYS_close_range, static_cast<unsigned>(parentGone) + 1U, ~0U, 0U) != 0) {
        for (unsigned fd = 0; fd < fileLimit; ++fd) {
            if (static_cast<int>(fd) != parentGone) {
                ::syscall(SYS_close, fd);
            }
        }
    }
    char byte = 0;
    while (::syscall(SYS_read, parentGone, &byte, 1) != 0) { }
    return 0;
}

bool underValgrind()
{
#ifdef RUNNING_ON_VALGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

// Starts the helper; the program then ends as soon as it likes. Without
// one (Valgrind takes no such process, or none can be made) the program
// frees its pages itself as it ends.
void handOverMemory()
{
    std::array<int, 2> pipe {};
    if (underValgrind() || ::pipe2(pipe.data(), O_CLOEXEC) != 0) {
        return;
    }
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        fileLimit = static_cast<unsigned>(limit.rlim_cur);
    }
    parentGone = pipe[0];
    // The parent's end closes when it ends.
    if (::clone(freeMemoryAfterParent, helperStack.data() + helperStack.size(), CLONE_VM, nullptr) < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
}

} // namespace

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
        handOverMemory();
        std::_Exit(status);
    }
    return status;
}

} // namespace qdcli
