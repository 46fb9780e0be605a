#include "host/interpreter/cmddistributor/CmdDistributor.hpp"

#include "host/interpreter/cmddistributor/FEvalIIP.hpp"
#include "host/interpreter/cmddistributor/FEvalResult.hpp"
#include "host/interpreter/cmddistributor/RuntimeException.hpp"
#include "host/interpreter/cmddistributor/detail/Serializer.hpp"
#include "host/interpreter/matrix/txArray.hpp"
#include "host/interpreter/tlutil/cmddistributor/LockBFLHelper.hpp"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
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

struct CmdDistributor::State {
    void work();
    void process(Job& job);
    void complete(Job& job, std::unique_ptr<IIPResult> result, const boost::exception_ptr& error);
    void deliver(PromiseDelegate& delegate, std::unique_ptr<IIPResult> result, const boost::exception_ptr& error);
    std::shared_ptr<const ArrayFunction> lookup(const std::string& name) const;

    mutable std::mutex mutex;
    std::condition_variable queueChanged;
    std::condition_variable idleChanged;
    std::deque<std::unique_ptr<Job>> queue;
    std::set<IDType> running;
    std::size_t busy = 0;
    bool stopping = false;
    std::map<std::string, std::shared_ptr<const ArrayFunction>> functions;
    Behaviour behaviour;
    std::atomic<std::size_t> requestsRun {0};
    std::atomic<std::size_t> refusedDeliveries {0};
};

class CmdDistributor::Tracked {
public:
    std::unique_ptr<Job> job;
};

void CmdDistributor::RequestTrackingDeleter::operator()(RequestTracking tracking) const noexcept
{
    delete tracking;
}

CmdDistributor::CmdDistributor(std::size_t workerCount) : state_(std::make_shared<State>())
{
    if (workerCount == 0) {
        throw std::invalid_argument("CmdDistributor: at least one worker thread is needed");
    }
    workers_.reserve(workerCount);
    for (std::size_t i = 0; i < workerCount; ++i) {
        workers_.emplace_back([state = state_] { state->work(); });
    }
}

CmdDistributor::~CmdDistributor()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
    }
    state_->queueChanged.notify_all();
    for (boost::thread& worker : workers_) {
        // The worker that dropped the last share cannot join itself; it keeps its share of the
        // state and ends once the queue is empty.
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
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->functions[name] = std::move(shared);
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
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->behaviour = std::move(behaviour);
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
        std::lock_guard<std::mutex> lock(state_->mutex);
        job->behaviour = state_->behaviour;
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
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->stopping) {
            throw std::logic_error("CmdDistributor::runRequest: the distributor is stopping");
        }
        state_->queue.push_back(std::move(tracking->job));
    }
    state_->queueChanged.notify_one();
}

tvm::TaskReference::CancelStatus CmdDistributor::cancel(const IDType& id, bool /*force*/)
{
    std::unique_ptr<Job> job;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto found = std::find_if(state_->queue.begin(), state_->queue.end(),
                                  [&](const auto& queued) { return queued->id == id; });
        if (found == state_->queue.end()) {
            return state_->running.count(id) != 0 ? tvm::TaskReference::CancelStatus::Running
                                                  : tvm::TaskReference::CancelStatus::NotFound;
        }
        job = std::move(*found);
        state_->queue.erase(found);
        ++state_->busy;
    }
    PromiseDelegate& delegate = *job->delegate;
    try {
        delegate.start();
    } catch (...) {
    }
    state_->deliver(
        delegate, nullptr,
        boost::copy_exception(failure(Interrupted, "The request was cancelled before it ran.", "Cancelled", "")));
    job.reset();
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        --state_->busy;
    }
    state_->idleChanged.notify_all();
    return tvm::TaskReference::CancelStatus::Cancelled;
}

void CmdDistributor::setReadyToExecute(const IDType& /*id*/)
{
}

void CmdDistributor::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->idleChanged.wait(lock, [this] { return state_->queue.empty() && state_->busy == 0; });
}

std::size_t CmdDistributor::requestsRun() const
{
    return state_->requestsRun.load();
}

std::size_t CmdDistributor::refusedDeliveries() const
{
    return state_->refusedDeliveries.load();
}

std::shared_ptr<const CmdDistributor::ArrayFunction> CmdDistributor::State::lookup(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = functions.find(name);
    return found == functions.end() ? nullptr : found->second;
}

void CmdDistributor::State::work()
{
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            queueChanged.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) {
                return;
            }
            job = std::move(queue.front());
            queue.pop_front();
            running.insert(job->id);
            ++busy;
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
            std::lock_guard<std::mutex> lock(mutex);
            running.erase(id);
            --busy;
            idle = queue.empty() && busy == 0;
        }
        if (idle) {
            idleChanged.notify_all();
        }
    }
}

void CmdDistributor::State::process(Job& job)
{
    ++requestsRun;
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
        const CallContext context {
            *name,  iip->getOutputCount(),       iip->getOutputSink().get(), iip->getErrorSink().get(),
            job.id, job.options.getDequeueMode()};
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

void CmdDistributor::State::complete(Job& job, std::unique_ptr<IIPResult> result, const boost::exception_ptr& error)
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

void CmdDistributor::State::deliver(PromiseDelegate& delegate, std::unique_ptr<IIPResult> result,
                                    const boost::exception_ptr& error)
{
    try {
        if (result) {
            delegate.deliverResult(std::move(result));
        } else {
            delegate.deliverError(error);
        }
    } catch (...) {
        ++refusedDeliveries;
    }
}

} // namespace cmddistributor
