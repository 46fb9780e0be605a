#pragma once

#include "host/interpreter/tlutil/cmddistributor/ExecutionStatus.hpp"

#include <boost/exception_ptr.hpp>
#include <boost/function.hpp>
#include <boost/optional.hpp>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace cmddistributor {

class IIPResult;

// The receiver of a request's completion. The distributor owns it once the request is
// registered, calls start when the request may complete and delivers the result or the error.
// The base tracks whether it has started and whether its task is done.
class PromiseDelegate {
public:
    PromiseDelegate();
    virtual ~PromiseDelegate();

    PromiseDelegate(const PromiseDelegate&) = delete;
    PromiseDelegate& operator=(const PromiseDelegate&) = delete;

    // Each returns whether the delegate had started (a delivery before start is held).
    virtual bool deliverResult(std::unique_ptr<IIPResult> result) = 0;
    virtual bool deliverError(boost::exception_ptr error) = 0;
    // `callback` runs on a thread that is about to wait for the result.
    virtual void setWaitCallback(boost::function<void()> callback) = 0;
    // Blocks until a completion has been passed on or the promise released.
    virtual void waitTillReady();
    virtual bool isPromiseDone();
    // Lets deliveries through; passes on a held one and returns its execution status.
    virtual boost::optional<tlutil::cmddistributor::inExecutionStatus> start() = 0;
    // Gives up the promise without completing it.
    virtual void releasePromise() = 0;

protected:
    std::atomic<bool>& startedFlag() { return started_; }
    bool isStarted() const { return started_.load(); }
    // Marks the task done and wakes waitTillReady.
    void tryRunTask();

private:
    std::atomic<bool> started_ {false};
    std::mutex doneMutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
};

} // namespace cmddistributor
