#include "host/interpreter/tlutil/cmddistributor/LockBFLHelper.hpp"

#include <mutex>

namespace tlutil::cmddistributor {

namespace {
std::recursive_mutex& arrayMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
thread_local int heldCount = 0;
} // namespace

LockBFLHelper::LockBFLHelper()
{
    // The lock is held for the making or freeing of a few arrays: a thread that finds it
    // taken tries again for a while before it sleeps, so that many threads calling the
    // interpreter at once seldom sleep and wake for it.
    std::recursive_mutex& mutex = arrayMutex();
    constexpr int tries = 200;
    bool taken = mutex.try_lock();
    for (int i = 1; !taken && i < tries; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        taken = mutex.try_lock();
    }
    if (!taken) {
        mutex.lock();
    }
    ++heldCount;
}

LockBFLHelper::~LockBFLHelper()
{
    --heldCount;
    arrayMutex().unlock();
}

bool LockBFLHelper::isHeldByThisThread()
{
    return heldCount > 0;
}

} // namespace tlutil::cmddistributor
