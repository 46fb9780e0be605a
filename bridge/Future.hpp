#pragma once

#include "host/interpreter/tvm/TaskReference.hpp"

#include <boost/thread/future.hpp>

#include <memory>
#include <stdexcept>
#include <utility>

namespace tvm {

// The caller's handle on an interpreter request: the caller's end of its result slot, and the
// request's task. Destroying it neither cancels nor waits.
template <typename T>
class Future : public boost::unique_future<T>, public TaskReference {
public:
    Future(boost::unique_future<T>&& slot, std::shared_ptr<TaskReference> task)
        : boost::unique_future<T>(std::move(slot)), task_(std::move(task))
    {
    }
    ~Future() override = default;

    CancelStatus cancel(bool force) override { return task_ ? task_->cancel(force) : CancelStatus::NoTask; }

    void addContinuation(std::function<void()> /*continuation*/) override
    {
        throw std::runtime_error("then is unsupported");
    }

    void setReadyToExecute() override
    {
        if (task_) {
            task_->setReadyToExecute();
        }
    }

private:
    std::shared_ptr<TaskReference> task_;
};

} // namespace tvm
