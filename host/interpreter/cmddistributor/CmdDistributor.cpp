#include "host/interpreter/cmddistributor/CmdDistributor.hpp"

#include "host/interpreter/cmddistributor/FEvalIIP.hpp"
#include "host/interpreter/cmddistributor/FEvalResult.hpp"
#include "host/interpreter/cmddistributor/RuntimeException.hpp"
#include "host/interpreter/cmddistributor/detail/Serializer.hpp"
#include "host/interpreter/matrix/txArray.hpp"
#include "host/interpreter/tlutil/cmddistributor/LockBFLHelper.hpp"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace cmddistributor {

using foundation::msg_svc::exchange::IDType;
using tlutil::cmddistributor::Failed;
using tlutil::cmddistributor::Interrupted;

namespace {

RuntimeException failure(tlutil::cmddistributor::inExecutionStatus status, const std::string& message,
                         const std::string& key, const std::string& functionName)
{
    return RuntimeException(status, message, "cmddistributor:" + key, functionName, {}, {}, false, {});
}

// Destroys a list of arrays under the array lock when it goes out of scope.
class ArrayListGuard {
public:
    explicit ArrayListGuard(std::vector<txArray*>& arrays) : arrays_(arrays) { }
    ~ArrayListGuard()
    {
        tlutil::cmddistributor::LockBFLHelper lock;
        detail::nullSafeTxVecDestroy(arrays_);
    }
    ArrayListGuard(const ArrayListGuard&) = delete;
    ArrayListGuard& operator=(const ArrayListGuard&) = delete;

private:
    std::vector<txArray*>& arrays_;
};

} // namespace

void CallContext::writeOutput(const std::u16string& text) const
{
    if (outputSink != nullptr) {
        outputSink->write(text);
    }
}

void CallContext::writeError(const std::u16string& text) const
{
    if (errorSink != nullptr) {
        errorSink->write(text);
    }
}

struct CmdDistributor::Job {
    boost::shared_ptr<CmdRequest> request;
    std::unique_ptr<PromiseDelegate> delegate;
    IDType id;
    Behaviour behaviour;
    RunOptions options;
    std::function<void()> onFinished;
};

class CmdDistributor::Tracked {
public:
    std::unique_ptr<Job> job;
};

void CmdDistributor::RequestTrackingDeleter::operator()(RequestTracking tracking) const noexcept
{
    delete tracking;
}

CmdDistributor::CmdDistributor(std::size_t workerCount)
{
    if (workerCount == 0) {
        throw std::invalid_argument("CmdDistributor: at least one worker thread is needed");
    }
    workers_.reserve(workerCount);
    for (std::size_t i = 0; i < workerCount; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

CmdDistributor::~CmdDistributor()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    for (boost::thread& worker : workers_) {
        // A function that drops the last share of its own distributor cannot join itself.
        if (worker.get_id() == boost::this_thread::get_id()) {
            worker.detach();
        } else {
            worker.join();
        }
    }
}

void CmdDistributor::registerFunction(const std::string& name, ArrayFunction function)
{
    auto shared = std::make_shared<const ArrayFunction>(std::move(function));
    std::lock_guard<std::mutex> lock(mutex_);
    functions_[name] = std::move(shared);
}

void CmdDistributor::registerTextFunction(const std::string& name, TextFunction function)
{
    registerFunction(name,
                     [function = std::move(function)](const std::vector<const txArray*>& inputs,
                                                      const CallContext& context) -> std::vector<txArray*> {
                         if (inputs.size() != 1 || inputs[0] == nullptr || inputs[0]->getClassID() != txClassID::Char) {
                             throw failure(Failed, "Function '" + context.functionName + "' expects one text input.",
                                           "BadInput", context.functionName);
                         }
                         const std::u16string answer = function(matrix::get_ustring(inputs[0]));
                         return {matrix::create(answer.data(), answer.size())};
                     });
}

void CmdDistributor::setBehaviour(Behaviour behaviour)
{
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_ = std::move(behaviour);
}

CmdDistributor::RequestTracking CmdDistributor::registerRequest(const boost::shared_ptr<CmdRequest>& request,
                                                                std::unique_ptr<PromiseDelegate>& delegate,
                                                                RunOptions& options, const IDType& id,
                                                                bool /*trackCompletion*/,
                                                                std::function<void()> onFinished)
{
    if (!request) {
        throw std::invalid_argument("CmdDistributor::registerRequest: the request is null");
    }
    auto job = std::make_unique<Job>(Job {request, nullptr, id, {}, options, std::move(onFinished)});
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job->behaviour = behaviour_;
    }
    if (job->behaviour.takeDelegate && delegate) {
        if (job->behaviour.waitCallback) {
            delegate->setWaitCallback(job->behaviour.waitCallback);
        }
        job->delegate = std::move(delegate);
    }
    auto* tracking = new Tracked;
    tracking->job = std::move(job);
    return tracking;
}

void CmdDistributor::runRequest(RequestTracking tracking, const IDType& id, RunOptions&& options, int /*priority*/)
{
    if (tracking == nullptr || !tracking->job || tracking->job->id != id) {
        throw std::invalid_argument("CmdDistributor::runRequest: the tracking handle does not belong to this request");
    }
    // A request whose delegate stayed with the caller has nobody to answer; it is not run.
    if (!tracking->job->delegate) {
        return;
    }
    tracking->job->options = std::move(options);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            throw std::logic_error("CmdDistributor::runRequest: the distributor is stopping");
        }
        queue_.push_back(std::move(tracking->job));
    }
    queueChanged_.notify_one();
}

tvm::TaskReference::CancelStatus CmdDistributor::cancel(const IDType& id, bool /*force*/)
{
    std::unique_ptr<Job> job;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = std::find_if(queue_.begin(), queue_.end(), [&](const auto& queued) { return queued->id == id; });
        if (found == queue_.end()) {
            return running_.count(id) != 0 ? tvm::TaskReference::CancelStatus::Running
                                           : tvm::TaskReference::CancelStatus::NotFound;
        }
        job = std::move(*found);
        queue_.erase(found);
        ++busy_;
    }
    PromiseDelegate& delegate = *job->delegate;
    try {
        delegate.start();
    } catch (...) {
    }
    deliver(delegate, nullptr,
            boost::copy_exception(failure(Interrupted, "The request was cancelled before it ran.", "Cancelled", "")));
    job.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --busy_;
    }
    idleChanged_.notify_all();
    return tvm::TaskReference::CancelStatus::Cancelled;
}

void CmdDistributor::setReadyToExecute(const IDType& /*id*/)
{
}

void CmdDistributor::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(mutex_);
    idleChanged_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

std::shared_ptr<const CmdDistributor::ArrayFunction> CmdDistributor::lookup(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = functions_.find(name);
    return found == functions_.end() ? nullptr : found->second;
}

void CmdDistributor::work()
{
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            running_.insert(job->id);
            ++busy_;
        }
        process(*job);
        std::function<void()> onFinished = std::move(job->onFinished);
        const IDType id = job->id;
        // The delegate goes here: a slot it has not filled now holds a broken promise.
        job.reset();
        if (onFinished) {
            onFinished();
        }
        bool idle = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_.erase(id);
            --busy_;
            idle = queue_.empty() && busy_ == 0;
        }
        if (idle) {
            idleChanged_.notify_all();
        }
    }
}

void CmdDistributor::process(Job& job)
{
    ++requestsRun_;
    std::unique_ptr<IIPResult> result;
    boost::exception_ptr error;
    try {
        auto iip = boost::dynamic_pointer_cast<FEvalIIP>(job.request->getIIP());
        if (!iip || !iip->getData()) {
            throw failure(Failed, "The request carries no function call.", "NoFunctionCall", "");
        }
        const auto* name = boost::get<std::string>(&iip->getFunction());
        if (name == nullptr) {
            throw failure(Failed, "Calling a function given as a value is not supported.", "FunctionValue", "");
        }
        std::shared_ptr<const ArrayFunction> function = lookup(*name);
        if (!function) {
            throw RuntimeException(Failed, "Undefined function '" + *name + "'.", "cmddistributor:UndefinedFunction",
                                   *name, {}, {}, false, {std::u16string(name->begin(), name->end())});
        }
        FEvalIIP::Data& data = *iip->getData();
        data.notifyStarted();

        const Completion completion = job.behaviour.completion;
        std::vector<txArray*> inputs;
        ArrayListGuard inputsGuard(inputs);
        if (completion == Completion::SerializedArrays) {
            const std::vector<detail::ByteVector> bytes = data.serializedInputs();
            tlutil::cmddistributor::LockBFLHelper lock;
            inputs = detail::deserializeTxArrays(bytes);
        } else {
            inputs = data.inputs();
        }
        const CallContext context {*name, iip->getOutputCount(), iip->getOutputSink().get(), iip->getErrorSink().get()};
        std::vector<txArray*> outputs = (*function)(std::vector<const txArray*>(inputs.begin(), inputs.end()), context);
        ArrayListGuard outputsGuard(outputs);

        switch (completion) {
        case Completion::TypedValue:
            result = data.createResult(job.id, outputs);
            break;
        case Completion::SerializedArrays: {
            std::vector<detail::ByteVector> bytes;
            {
                tlutil::cmddistributor::LockBFLHelper lock;
                bytes = detail::serializeTxArrays(outputs);
            }
            result = FEvalResult::withSerializedArrays(job.id, boost::none, std::move(bytes));
            break;
        }
        case Completion::DataArrayList:
            result = data.createResult(std::vector<foundation::telvardata::Array> {{"ans", {}}});
            break;
        case Completion::DataArrayRecord:
            result = FEvalResult::withDataArrays(job.id, boost::none, {{"ans", {}}});
            break;
        }
    } catch (...) {
        result.reset();
        error = boost::current_exception();
    }
    complete(job, std::move(result), error);
}

void CmdDistributor::complete(Job& job, std::unique_ptr<IIPResult> result, const boost::exception_ptr& error)
{
    PromiseDelegate& delegate = *job.delegate;
    switch (job.behaviour.fate) {
    case Fate::DropDelegate:
        job.delegate.reset();
        return;
    case Fate::ReleasePromise:
        delegate.releasePromise();
        return;
    case Fate::Answer:
        break;
    }
    // A start that passes on a held error rethrows errors other than RuntimeException; the
    // error has reached the slot by then.
    auto start = [&delegate] {
        try {
            delegate.start();
        } catch (...) {
        }
    };
    if (job.behaviour.startBeforeDelivery) {
        start();
    }
    if (job.behaviour.deliverTwice) {
        deliver(delegate, nullptr, boost::copy_exception(failure(Failed, "Superseded delivery.", "Superseded", "")));
    }
    deliver(delegate, std::move(result), error);
    if (!job.behaviour.startBeforeDelivery) {
        start();
    }
}

void CmdDistributor::deliver(PromiseDelegate& delegate, std::unique_ptr<IIPResult> result,
                             const boost::exception_ptr& error)
{
    try {
        if (result) {
            delegate.deliverResult(std::move(result));
        } else {
            delegate.deliverError(error);
        }
    } catch (...) {
        ++refusedDeliveries_;
    }
}

} // namespace cmddistributor
