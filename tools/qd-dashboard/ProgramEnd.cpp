#include "tools/qd-dashboard/ProgramEnd.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstddef>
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
// The helper's copies of the program's descriptors that it closes at once:
// all but regular files, so that a reader of the program's output or a
// peer on a socket sees the end with the program, while the last close of
// a file (an unlinked temporary's blocks freed) falls to the helper too.
std::array<int, 256> closedAtOnce {};
std::size_t closedCount = 0;

int freeMemoryAfterParent(void* /*unused*/)
{
    // Only system calls here: the helper runs on the program's memory
    // without a thread of its own in the C library.
    for (std::size_t i = 0; i < closedCount; ++i) {
        ::syscall(SYS_close, closedAtOnce[i]);
    }
    char byte = 0;
    while (::syscall(SYS_read, parentGone, &byte, 1) != 0) { }
    return 0;
}

// Fills `closedAtOnce` with every open descriptor but `keep` and regular
// files; false when they cannot all be listed.
bool listClosedAtOnce(int keep)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return false;
    }
    const int own = ::dirfd(dir);
    bool complete = true;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat info { };
        if (*end != '\0' || fd == own || fd == keep
            || (::fstat(static_cast<int>(fd), &info) == 0 && S_ISREG(info.st_mode))) {
            continue;
        }
        if (closedCount == closedAtOnce.size()) {
            complete = false;
            break;
        }
        closedAtOnce[closedCount++] = static_cast<int>(fd);
    }
    ::closedir(dir);
    return complete;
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
    parentGone = pipe[0];
    // The parent's end of the pipe closes when it ends.
    if (!listClosedAtOnce(parentGone)
        || ::clone(freeMemoryAfterParent, helperStack.data() + helperStack.size(), CLONE_VM, nullptr) < 0) {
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
