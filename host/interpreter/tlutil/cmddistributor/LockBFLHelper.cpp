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
    arrayMutex().lock();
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
