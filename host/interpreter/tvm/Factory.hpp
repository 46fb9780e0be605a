#pragma once

#include "host/interpreter/tvm/TVM.hpp"

#include <memory>

namespace tvm {

// Knows each thread's current local VM.
class Factory {
public:
    // The calling thread's current VM; empty when none is current.
    static std::shared_ptr<TVM> getCurrentLocalTVM();

    // Makes a VM (possibly empty) current on the constructing thread until it is destroyed, then
    // restores the VM that was current before. Destroy it on the thread that made it.
    class CurrentTVMScope {
    public:
        explicit CurrentTVMScope(std::shared_ptr<TVM> vm);
        ~CurrentTVMScope();

        CurrentTVMScope(const CurrentTVMScope&) = delete;
        CurrentTVMScope& operator=(const CurrentTVMScope&) = delete;

    private:
        std::shared_ptr<TVM> previous_;
    };
};

} // namespace tvm
