#pragma once

#include "bridge/ErrorCopy.hpp"
#include "host/foundation/diag/terminate.hpp"
#include "host/interpreter/cmddistributor/IIPResult.hpp"
#include "host/interpreter/cmddistributor/PromiseDelegate.hpp"
#include "host/interpreter/cmddistributor/RuntimeException.hpp"

#include <boost/exception_ptr.hpp>
#include <boost/optional.hpp>
#include <boost/thread/future.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace cmddistributor {

// Turns the distributor's completion of one request into the caller's one-shot result slot.
// Until start, a delivery is held (a later one replaces it); after start it fills the slot at
// once. Releasing the promise, or destroying the delegate, with the slot still empty leaves
// boost::broken_promise in it, so a waiting caller wakes at once. Every error enters the slot
// as a copy made by copyError (ErrorCopy.hpp) on the delivering thread: the caller rethrows it
// while the distributor may still hold the error it delivered.
template <typename T>
class PromiseDelegateT : public PromiseDelegate {
public:
    using Converter = std::function<T(IIPResult&)>;

    explicit PromiseDelegateT(Converter converter) : converter_(std::move(converter)) { }
    ~PromiseDelegateT() override
    {
        if (!settled_) {
            // Without memory for the copy, Boost's own broken promise fills the slot instead.
            try {
                promise_.set_exception(brokenPromiseError());
            } catch (...) {
            }
        }
    }

    PromiseDelegateT(const PromiseDelegateT&) = delete;
    PromiseDelegateT& operator=(const PromiseDelegateT&) = delete;

    // The caller's end of the slot; call once.
    boost::unique_future<T> getFuture() { return promise_.get_future(); }

    bool deliverResult(std::unique_ptr<IIPResult> result) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!isStarted()) {
            pending_ = Pending {std::move(result), boost::exception_ptr()}; // NOLINT(bugprone-throw-keyword-missing)
            return false;
        }
        setPromiseValue(promise_, converter_, std::move(result));
        settled_ = true;
        tryRunTask();
        return true;
    }

    // An empty `error` names no error; it is delivered as std::invalid_argument "The delivered
    // error is empty." rather than stored as nothing.
    bool deliverError(boost::exception_ptr error) override
    {
        return deliverCopiedError(
            error ? copyError(error)
                  : copyError(boost::copy_exception(std::invalid_argument("The delivered error is empty."))));
    }

    void setWaitCallback(boost::function<void()> callback) override
    {
        // Boost binds the callback to the promise; this one does not need it.
        boost::function<void(boost::promise<T>&)> onWait = [callback = std::move(callback)](boost::promise<T>&) {
            if (callback) {
                callback();
            }
        };
        promise_.set_wait_callback(onWait);
    }

    boost::optional<tlutil::cmddistributor::inExecutionStatus> start() override
    {
        boost::optional<Pending> taken;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (startedFlag().exchange(true)) {
                return boost::none;
            }
            taken.swap(pending_);
        }
        if (!taken) {
            return boost::none;
        }
        if (taken->result) {
            const tlutil::cmddistributor::inExecutionStatus status = taken->result->getExecutionStatus();
            deliverResult(std::move(taken->result));
            return status;
        }
        deliverCopiedError(taken->error);
        try {
            boost::rethrow_exception(taken->error);
        } catch (const RuntimeException& error) {
            return error.getExecutionStatus();
        }
    }

    // The slot is broken at once (unless it is already filled), so that a caller waiting on it
    // is not left waiting for ever; a delivery after the release is refused as for a filled slot.
    void releasePromise() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!settled_) {
            promise_.set_exception(brokenPromiseError());
            settled_ = true;
        }
        tryRunTask();
    }

    // Fills `promise` with `converter`'s text of `result`, or with the error the conversion
    // raised; the result is destroyed either way. A slot already filled refuses with
    // boost::promise_already_satisfied, which passes to the caller.
    static void setPromiseValue(boost::promise<T>& promise, const Converter& converter,
                                std::unique_ptr<IIPResult> result)
    {
        if (!result) {
            if (fl_diag_terminate()) {
                foundation::core::diag::terminate(
                    "result", "tlutil/export/include/tlutil/cmddistributor/PromiseDelegate", 223, "setPromiseValue");
            }
            // With assertions off an empty result is an error in the slot, never read through.
            promise.set_exception(
                copyError(boost::copy_exception(std::logic_error("The interpreter delivered an empty result."))));
            return;
        }
        bool converted = false;
        T value {};
        try {
            value = converter(*result);
            converted = true;
        } catch (...) {
            result.reset();
            promise.set_exception(copyCurrentError());
        }
        if (converted) {
            result.reset();
            promise.set_value(std::move(value));
        }
    }

private:
    struct Pending {
        std::unique_ptr<IIPResult> result;
        boost::exception_ptr error;
    };

    // `error` is already a copy made on this thread.
    bool deliverCopiedError(boost::exception_ptr error)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!isStarted()) {
            pending_ = Pending {nullptr, std::move(error)};
            return false;
        }
        promise_.set_exception(std::move(error));
        settled_ = true;
        tryRunTask();
        return true;
    }

    std::mutex mutex_;
    boost::optional<Pending> pending_;
    boost::promise<T> promise_;
    // Whether this delegate has filled the slot or broken it; guarded by mutex_.
    bool settled_ = false;
    Converter converter_;
};

} // namespace cmddistributor
