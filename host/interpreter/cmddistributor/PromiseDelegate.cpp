/*
 * Keeps a promise's done flag under a mutex; tryRunTask sets it and wakes the waiters, and nothing
 * here resets it.
 */
#include "host/interpreter/cmddistributor/PromiseDelegate.hpp"

namespace cmddistributor {

PromiseDelegate::PromiseDelegate() = default;

PromiseDelegate::~PromiseDelegate() = default;

void PromiseDelegate::waitTillReady()
{
    std::unique_lock<std::mutex> lock(doneMutex_);
    // The predicate returns at once when done_ is already set and absorbs spurious wakeups.
    doneChanged_.wait(lock, [this] { return done_; });
}

bool PromiseDelegate::isPromiseDone()
{
    std::lock_guard<std::mutex> lock(doneMutex_);
    return done_;
}

void PromiseDelegate::tryRunTask()
{
    {
        std::lock_guard<std::mutex> lock(doneMutex_);
        done_ = true;
    }
    doneChanged_.notify_all();
}

} // namespace cmddistributor
