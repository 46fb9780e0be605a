#pragma once

namespace tlutil::cmddistributor {

// Holds the process-wide interpreter array lock for its lifetime. The lock is recursive: a
// thread that holds it may build or convert arrays through code that takes it again.
class LockBFLHelper {
public:
    LockBFLHelper();
    ~LockBFLHelper();

    LockBFLHelper(const LockBFLHelper&) = delete;
    LockBFLHelper& operator=(const LockBFLHelper&) = delete;

    // Whether the calling thread holds the lock.
    static bool isHeldByThisThread();
};

} // namespace tlutil::cmddistributor
