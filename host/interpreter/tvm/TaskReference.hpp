#pragma once

#include <functional>

namespace tvm {

// A handle on a task that an interpreter VM runs for a caller.
class TaskReference {
public:
    enum class CancelStatus : int {
        Cancelled = 0,
        // Already being evaluated; it runs to its end.
        Running = 1,
        // Finished, or never known to the distributor.
        NotFound = 2,
        // The handle stands for no task.
        NoTask = 3,
    };

    TaskReference() = default;
    virtual ~TaskReference();

    TaskReference(const TaskReference&) = delete;
    TaskReference& operator=(const TaskReference&) = delete;

    virtual CancelStatus cancel(bool force) = 0;
    // Throws std::runtime_error "then is unsupported" unless a task type offers continuations.
    virtual void addContinuation(std::function<void()> continuation);
    virtual void setReadyToExecute();
};

} // namespace tvm
