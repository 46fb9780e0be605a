/*
 * Evaluates registered functions for callers and completes each request through its delegate.
 * registerRequest wraps a request in a job, and runRequest either answers that job at once on the
 * calling thread or queues it for a worker. Both paths meet in answer, which runs process and
 * through it complete and deliver. The queue, the busy count and the running identifiers share one
 * mutex, while functions and behaviour are read without a lock from a settings snapshot that is
 * replaced rather than edited. Functions, delegates and onFinished callbacks run with that mutex
 * released.
 */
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
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace cmddistributor {

using foundation::msg_svc::exchange::IDType;
using tlutil::cmddistributor::Failed;
using tlutil::cmddistributor::Interrupted;

namespace {

RuntimeException failure(tlutil::cmddistributor::inExecutionStatus status, const std::string& message,
                         const std::string& key, const std::string& functionName)
{
    // The prefix puts each key in one namespace: "BadInput" becomes "cmddistributor:BadInput", so
    // callers pass only the part after the colon.
    return RuntimeException(status, message, "cmddistributor:" + key, functionName, {}, {}, false, {});
}

// Destroys a list of arrays under the array lock when it goes out of scope.
class ArrayListGuard {
public:
    // Keeps a reference, not a copy, so the list must be declared before its guard and outlive it.
    // Arrays added after construction are destroyed too; process relies on this when it guards its
    // input list while that is still empty.
    explicit ArrayListGuard(std::vector<txArray*>& arrays) : arrays_(arrays) { }
    ~ArrayListGuard()
    {
        tlutil::cmddistributor::LockBFLHelper lock;
        detail::nullSafeTxVecDestroy(arrays_);
    }
    // Not copyable, so that a list has one guard and its arrays are destroyed once.
    ArrayListGuard(const ArrayListGuard&) = delete;
    ArrayListGuard& operator=(const ArrayListGuard&) = delete;

private:
    std::vector<txArray*>& arrays_;
};

} // namespace

void CallContext::writeOutput(const std::u16string& text) const
{
    // A request may come without a sink; its text is then dropped silently instead of failing the
    // function.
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

// Owns what one request needs until it is done. The behaviour is a copy made at registration, so a
// later setBehaviour leaves this request alone; a queued request's function, by contrast, is
// looked up by name only when a worker runs it.
struct CmdDistributor::Job {
    boost::shared_ptr<CmdRequest> request;
    std::unique_ptr<PromiseDelegate> delegate;
    IDType id;
    Behaviour behaviour;
    RunOptions options;
    std::function<void()> onFinished;
};

// The answers a text function gave, by argument.
class CmdDistributor::Memory {
public:
    std::optional<std::u16string> find(const std::u16string& argument) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = answers_.find(argument);
        return found == answers_.end() ? std::nullopt : std::optional<std::u16string>(found->second);
    }
    bool contains(const std::u16string& argument) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return answers_.count(argument) != 0;
    }
    void keep(const std::u16string& argument, const std::u16string& answer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // emplace leaves an existing entry as it is. Two workers may compute the same argument at
        // the same time, and then the answer kept first stays.
        answers_.emplace(argument, answer);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::u16string, std::u16string> answers_;
};

// One registration, unchanged once published and shared by the settings snapshots that list it.
// The memory is the same object that the text function's wrapper captured, which lets answererHere
// tell beforehand whether the wrapper will find an answer.
struct CmdDistributor::Registered {
    ArrayFunction function;
    // Null unless the function's answers are remembered.
    std::shared_ptr<Memory> memory;
    bool fromData = false;
};

// A snapshot that is not modified after publication. Copying it copies shared pointers, so the
// registrations themselves are not duplicated.
struct CmdDistributor::Settings {
    std::map<std::string, std::shared_ptr<const Registered>> functions;
    Behaviour behaviour;
};

// Held by shared pointer by the distributor and by each worker's thread function, so it lasts
// until the last of them lets go.
struct CmdDistributor::State {
    State();

    // Returns once a request is queued, or after a short while without one.
    void awaitRequest() const;
    void work();
    // Runs the job taken off the queue, which is counted busy and running.
    void execute(std::unique_ptr<Job> job);
    // The function that completes `job` on the requesting thread, or null: a function of
    // data, or one with remembered answers for an argument it answered before.
    const Registered* answererHere(Job& job) const;
    // Completes `job` on this thread, outside the queue's bookkeeping.
    void answer(std::unique_ptr<Job> job, const Registered* function);
    // `function` is the request's, when it was looked up already.
    void process(Job& job, const Registered* function = nullptr);
    void complete(Job& job, std::unique_ptr<IIPResult> result, const boost::exception_ptr& error);
    void deliver(PromiseDelegate& delegate, std::unique_ptr<IIPResult> result, const boost::exception_ptr& error);
    void add(const std::string& name, ArrayFunction function, std::shared_ptr<Memory> memory, bool fromData);
    // Null for a name not registered; what it returns lives as long as the state.
    const Registered* lookup(const std::string& name) const;
    // Replaces the settings by `change` applied to a copy of them.
    template <typename Change>
    void changeSettings(const Change& change);

    // Guards queue, sleeping, running, busy and allSettings. The atomics below can be read without
    // it.
    mutable std::mutex mutex;
    std::condition_variable queueChanged;
    // Signalled when waitUntilIdle should look again at the queue and the busy count.
    std::condition_variable idleChanged;
    std::deque<std::unique_ptr<Job>> queue;
    // The queue's length, read without the lock by a worker that looks before it sleeps.
    std::atomic<std::size_t> queued {0};
    // Workers asleep on queueChanged; a request wakes one only when there is one.
    std::size_t sleeping = 0;
    // Identifiers of the requests workers are executing, kept so that cancel can answer Running
    // instead of NotFound.
    std::set<IDType> running;
    // Jobs taken off the queue and not finished yet. It also counts a job that cancel is failing,
    // so it can be larger than the number of running identifiers.
    std::size_t busy = 0;
    // Set under the mutex so that a worker about to sleep cannot miss it; atomic because
    // runRequest also reads it without the lock when it answers on the calling thread.
    std::atomic<bool> stopping {false};
    // The settings requests read, replaced whole when a function or the behaviour changes,
    // so that every request reads them without a lock; each one replaced is kept until the
    // state ends (they change while the distributor is set up, a few times).
    std::atomic<const Settings*> settings;
    // Every settings made, the current one last; guarded by mutex.
    std::vector<std::unique_ptr<const Settings>> allSettings;
    std::atomic<std::size_t> requestsRun {0};
    std::atomic<std::size_t> requestsAnsweredHere {0};
    std::atomic<std::size_t> refusedDeliveries {0};
};

class CmdDistributor::Tracked {
public:
    std::unique_ptr<Job> job;
};

void CmdDistributor::RequestTrackingDeleter::operator()(RequestTracking tracking) const noexcept
{
    // Frees the job too if it was never run, and with it a delegate taken at registration. After a
    // run the handle is empty and only the handle itself goes.
    delete tracking;
}

CmdDistributor::State::State()
{
    // Default settings exist before a worker starts, so readers of the pointer need no null check.
    allSettings.push_back(std::make_unique<const Settings>());
    settings.store(allSettings.back().get());
}

template <typename Change>
void CmdDistributor::State::changeSettings(const Change& change)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Copying and publishing both happen under the mutex. Otherwise two concurrent changes could
    // start from the same snapshot and the later one would lose the earlier one's function.
    auto changed = std::make_unique<Settings>(*allSettings.back());
    change(*changed);
    allSettings.push_back(std::move(changed));
    // The release store pairs with the acquire loads in lookup and registerRequest: a thread that
    // sees the new pointer also sees the finished settings behind it.
    settings.store(allSettings.back().get(), std::memory_order_release);
}

CmdDistributor::CmdDistributor(std::size_t workerCount) : state_(std::make_shared<State>())
{
    // Without a worker, queued requests would never run and waitUntilIdle could block forever.
    if (workerCount == 0) {
        throw std::invalid_argument("CmdDistributor: at least one worker thread is needed");
    }
    workers_.reserve(workerCount);
    for (std::size_t i = 0; i < workerCount; ++i) {
        // The thread captures a share of the state and not the distributor, so it may go on after
        // the distributor is gone.
        workers_.emplace_back([state = state_] { state->work(); });
    }
}

CmdDistributor::~CmdDistributor()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Setting the flag under the mutex closes the gap between a worker's check of its
        // condition and its wait; without it the notification could fall into that gap and the
        // join below would hang.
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

void CmdDistributor::State::add(const std::string& name, ArrayFunction function, std::shared_ptr<Memory> memory,
                                bool fromData)
{
    // Built before changeSettings takes the mutex, which keeps the locked part down to copying the
    // settings and putting in one entry.
    auto shared = std::make_shared<const Registered>(Registered {std::move(function), std::move(memory), fromData});
    changeSettings([&](Settings& changed) { changed.functions[name] = std::move(shared); });
}

void CmdDistributor::registerFunction(const std::string& name, ArrayFunction function)
{
    state_->add(name, std::move(function), nullptr, false);
}

void CmdDistributor::registerTextFunction(const std::string& name, TextFunction function, Answers answers)
{
    // Each registration gets a fresh memory, so registering a name again starts without old
    // answers, while a request already holding the earlier registration keeps using the earlier
    // memory.
    std::shared_ptr<Memory> memory = answers == Answers::Remembered ? std::make_shared<Memory>() : nullptr;
    state_->add(
        name,
        [function = std::move(function), memory](const std::vector<const txArray*>& inputs,
                                                 const CallContext& context) -> std::vector<txArray*> {
            // The checks run in this order so that an empty list or a null entry is rejected
            // before its class is read.
            if (inputs.size() != 1 || inputs[0] == nullptr || inputs[0]->getClassID() != txClassID::Char) {
                throw failure(Failed, "Function '" + context.functionName + "' expects one text input.", "BadInput",
                              context.functionName);
            }
            const std::u16string argument = matrix::get_ustring(inputs[0]);
            std::optional<std::u16string> answer = memory ? memory->find(argument) : std::nullopt;
            if (!answer) {
                // If the function throws, keep is not reached, so the next request for this
                // argument computes it again.
                answer = function(argument);
                if (memory) {
                    memory->keep(argument, *answer);
                }
            }
            return {matrix::create(answer->data(), answer->size())};
        },
        memory, answers == Answers::FromData);
}

void CmdDistributor::setBehaviour(Behaviour behaviour)
{
    state_->changeSettings([&](Settings& changed) { changed.behaviour = std::move(behaviour); });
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
    // The caller's options are copied here only provisionally; runRequest replaces them with the
    // ones it is given.
    auto job
        = std::make_unique<Job>(Job {request, nullptr, id, state_->settings.load(std::memory_order_acquire)->behaviour,
                                     options, std::move(onFinished)});
    // When the behaviour does not take the delegate, the caller's pointer stays filled and the job
    // has none, which runRequest later recognises as a request not to run.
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
    // Running moves the job out of the handle, so a second runRequest with the same handle ends
    // here as well, as does an identifier other than the registered one.
    if (tracking == nullptr || !tracking->job || tracking->job->id != id) {
        throw std::invalid_argument("CmdDistributor::runRequest: the tracking handle does not belong to this request");
    }
    // A request whose delegate stayed with the caller has nobody to answer; it is not run.
    if (!tracking->job->delegate) {
        return;
    }
    tracking->job->options = std::move(options);
    // A request answered here is done before the caller could cancel or wait for it, so it
    // takes none of the queue's bookkeeping (and none of its lock).
    if (const Registered* function = state_->answererHere(*tracking->job)) {
        // This path takes no lock, so the flag is checked separately here. The job is still in the
        // handle when this throws, and its delegate is freed with the handle.
        if (state_->stopping) {
            throw std::logic_error("CmdDistributor::runRequest: the distributor is stopping");
        }
        ++state_->requestsAnsweredHere;
        // Evaluation, delivery and onFinished are all finished when this returns. The request
        // never enters the queue, so cancel does not find it and waitUntilIdle does not wait for
        // it.
        state_->answer(std::move(tracking->job), function);
        return;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->stopping) {
            throw std::logic_error("CmdDistributor::runRequest: the distributor is stopping");
        }
        state_->queue.push_back(std::move(tracking->job));
        ++state_->queued;
        // Read under the same lock as the push. If no worker sleeps, each one still checks the
        // queue under the mutex before it sleeps, so the request is seen without a notification.
        wake = state_->sleeping != 0;
    }
    if (wake) {
        // Notifying after the lock is released spares the woken worker from blocking at once on
        // the mutex.
        state_->queueChanged.notify_one();
    }
}

const CmdDistributor::Registered* CmdDistributor::State::answererHere(Job& job) const
{
    // Only the plain completion is made on the requesting thread; the other paths stay
    // reachable as they are.
    if (job.behaviour.completion != Completion::TypedValue) {
        return nullptr;
    }
    const auto iip = boost::dynamic_pointer_cast<FEvalIIP>(job.request->getIIP());
    // The pointer form of boost::get yields null when the function is given as a value instead of
    // a name; the job then goes to a worker, where process reports that error.
    const std::string* name = iip && iip->getData() ? boost::get<std::string>(&iip->getFunction()) : nullptr;
    const Registered* registered = name != nullptr ? lookup(*name) : nullptr;
    // An unknown name returns null here too, so a worker reports the undefined function. A
    // function of data is chosen without looking at its inputs.
    if (!registered || registered->fromData) {
        return registered;
    }
    if (!registered->memory) {
        return nullptr;
    }
    std::vector<txArray*> inputs;
    try {
        inputs = iip->getData()->inputs();
    } catch (...) {
        // The worker meets the same error and reports it.
        return nullptr;
    }
    const ArrayListGuard inputsGuard(inputs);
    // Entries are never removed from a memory, so an answer found now is still there when process
    // calls the wrapper, and the function itself does not run on the requesting thread. Inputs of
    // the wrong shape go to a worker, which raises the error.
    const bool answered = inputs.size() == 1 && inputs[0] != nullptr && inputs[0]->getClassID() == txClassID::Char
        && registered->memory->contains(matrix::get_ustring(inputs[0]));
    return answered ? registered : nullptr;
}

tvm::TaskReference::CancelStatus CmdDistributor::cancel(const IDType& id, bool /*force*/)
{
    std::unique_ptr<Job> job;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto found = std::find_if(state_->queue.begin(), state_->queue.end(),
                                  [&](const auto& queued) { return queued->id == id; });
        // Only queued requests can be cancelled; force makes no difference. A request in execution
        // is left alone and reported as Running.
        if (found == state_->queue.end()) {
            return state_->running.count(id) != 0 ? tvm::TaskReference::CancelStatus::Running
                                                  : tvm::TaskReference::CancelStatus::NotFound;
        }
        job = std::move(*found);
        state_->queue.erase(found);
        --state_->queued;
        // Counted busy in the same locked step that removes it from the queue, so waitUntilIdle
        // cannot return before the cancellation has reached the delegate.
        ++state_->busy;
    }
    // Never null here, because runRequest queues only jobs that have a delegate.
    PromiseDelegate& delegate = *job->delegate;
    try {
        delegate.start();
    } catch (...) {
    }
    state_->deliver(
        delegate, nullptr,
        boost::copy_exception(failure(Interrupted, "The request was cancelled before it ran.", "Cancelled", "")));
    // The delegate is destroyed before the busy count drops, so a caller released by waitUntilIdle
    // finds it gone.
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
    // A function, delegate or onFinished callback must not wait here from a worker: its own
    // request is still counted busy, so the condition could not become true.
    state_->idleChanged.wait(lock, [this] { return state_->queue.empty() && state_->busy == 0; });
}

std::size_t CmdDistributor::requestsRun() const
{
    // Counts evaluations on workers and on requesting threads, failed ones included, but not
    // requests cancelled while queued.
    return state_->requestsRun.load();
}

std::size_t CmdDistributor::requestsAnsweredHere() const
{
    return state_->requestsAnsweredHere.load();
}

std::size_t CmdDistributor::refusedDeliveries() const
{
    return state_->refusedDeliveries.load();
}

const CmdDistributor::Registered* CmdDistributor::State::lookup(const std::string& name) const
{
    // The reference stays valid without a lock because replaced settings are kept in allSettings
    // until the state ends. The returned pointer relies on the same rule, even if the name is
    // registered again meanwhile.
    const std::map<std::string, std::shared_ptr<const Registered>>& functions
        = settings.load(std::memory_order_acquire)->functions;
    auto found = functions.find(name);
    return found == functions.end() ? nullptr : found->second.get();
}

void CmdDistributor::State::awaitRequest() const
{
    // Callers that wait for each answer before they ask again leave the queue empty between
    // requests; a short look before sleeping takes the next one without a sleep and a wake.
    constexpr auto look = std::chrono::microseconds(50);
    const auto until = std::chrono::steady_clock::now() + look;
    // A relaxed read is enough, since the count is only a hint and work checks the queue itself
    // under the mutex.
    for (unsigned spin = 1; queued.load(std::memory_order_relaxed) == 0; ++spin) {
        // The clock is read only on every 64th turn: turns 1 to 63 just test the counter, and turn
        // 64 is the first that can end the wait.
        if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) {
            return;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

void CmdDistributor::State::work()
{
    for (;;) {
        awaitRequest();
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // A loop because condition variables can wake without cause, and because another
            // worker may have taken the request first.
            while (!stopping && queue.empty()) {
                ++sleeping;
                queueChanged.wait(lock);
                --sleeping;
            }
            // An empty queue after the loop means the distributor is stopping. Testing the queue
            // and not the flag makes workers finish what is still queued before they end.
            if (queue.empty()) {
                return;
            }
            job = std::move(queue.front());
            queue.pop_front();
            --queued;
            // Leaving the queue and becoming running and busy happen under one lock, so cancel
            // sees the request as either queued or running and waitUntilIdle sees no idle moment
            // in between.
            running.insert(job->id);
            ++busy;
        }
        execute(std::move(job));
    }
}

void CmdDistributor::State::answer(std::unique_ptr<Job> job, const Registered* function)
{
    process(*job, function);
    // Taken out before the job is destroyed, so that the callback runs after the delegate is gone.
    std::function<void()> onFinished = std::move(job->onFinished);
    // The delegate goes here: a slot it has not filled now holds a broken promise.
    job.reset();
    if (onFinished) {
        onFinished();
    }
}

void CmdDistributor::State::execute(std::unique_ptr<Job> job)
{
    // Copied because answer consumes the job, while the identifier is needed afterwards to clear
    // the running entry.
    const IDType id = job->id;
    answer(std::move(job), nullptr);
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        running.erase(id);
        // Dropped only after answer returns, so waitUntilIdle also covers the delivery and the
        // onFinished callback.
        --busy;
        idle = queue.empty() && busy == 0;
    }
    if (idle) {
        idleChanged.notify_all();
    }
}

// Evaluates the call and turns whatever is thrown on the way into an error for the delegate, so
// each job that enters here reaches complete with its result or its error.
void CmdDistributor::State::process(Job& job, const Registered* function)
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
        if (function == nullptr) {
            // A queued request is resolved at this point, so it uses the registration current when
            // it runs, not the one current when it was queued.
            function = lookup(*name);
        }
        if (function == nullptr) {
            // Built directly instead of through failure, because the function name also goes into
            // the last list, which failure leaves empty.
            throw RuntimeException(Failed, "Undefined function '" + *name + "'.", "cmddistributor:UndefinedFunction",
                                   *name, {}, {}, false, {std::u16string(name->begin(), name->end())});
        }
        FEvalIIP::Data& data = *iip->getData();
        data.notifyStarted();

        const Completion completion = job.behaviour.completion;
        std::vector<txArray*> inputs;
        // Guarded before the list is filled, so the inputs are destroyed on every way out,
        // including an error from the function or from the conversion of its outputs.
        ArrayListGuard inputsGuard(inputs);
        if (completion == Completion::SerializedArrays) {
            const std::vector<detail::ByteVector> bytes = data.serializedInputs();
            // Held only while arrays are made from the bytes and released before the function
            // runs; the guards take the same lock themselves later.
            tlutil::cmddistributor::LockBFLHelper lock;
            inputs = detail::deserializeTxArrays(bytes);
        } else {
            inputs = data.inputs();
        }
        // The context refers to the name, the identifier and the sinks without owning them, so a
        // function must not keep it beyond the call.
        const CallContext context {
            *name,  iip->getOutputCount(),       iip->getOutputSink().get(), iip->getErrorSink().get(),
            job.id, job.options.getDequeueMode()};
        std::vector<txArray*> outputs
            = function->function(std::vector<const txArray*>(inputs.begin(), inputs.end()), context);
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
        // A result may already exist when a later step throws; clearing it makes deliver choose
        // the error.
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
        // Both the result and the error are discarded on this path, and the delegate reference
        // above must not be used after the reset.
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
        // Takes the slot first on purpose, so that the real answer below arrives as a second
        // delivery.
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
        // A result wins over an error; the error is passed on only when there is no result.
        if (result) {
            delegate.deliverResult(std::move(result));
        } else {
            delegate.deliverError(error);
        }
    } catch (...) {
        // A refusal is counted and goes no further, so it neither ends a worker thread nor reaches
        // the caller of runRequest or cancel.
        ++refusedDeliveries;
    }
}

} // namespace cmddistributor
