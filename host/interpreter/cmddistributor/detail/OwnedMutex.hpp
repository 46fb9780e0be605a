#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace cmddistributor::detail {

// A mutex that knows whether the calling thread holds it, so that the data it guards can
// refuse a caller that has not locked it.
class OwnedMutex {
public:
    void lock()
    {
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }

    void unlock()
    {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }

    // Only the holder stores its own id, so no other thread can see it here.
    bool isHeldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_ {};
};

} // namespace cmddistributor::detail
