#pragma once

#include "host/interpreter/cmddistributor/CmdRequest.hpp"
#include "host/interpreter/cmddistributor/PromiseDelegate.hpp"
#include "host/interpreter/cmddistributor/RunOptions.hpp"
#include "host/interpreter/msg_svc/IDType.hpp"
#include "host/interpreter/tvm/TaskReference.hpp"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class txArray;

namespace cmddistributor {

class IIPResult;

// What a running interpreter function sees of its request.
struct CallContext {
    const std::string& functionName;
    std::size_t outputCount;
    // The request's sinks, either may be null.
    tlutil::io::TLSink* outputSink;
    tlutil::io::TLSink* errorSink;
    // The identifier the request was registered and run with.
    const foundation::msg_svc::exchange::IDType& requestID;
    // When the run options ask for the request to leave the queue.
    tlutil::cmddistributor::WhenToDequeue dequeueMode;

    void writeOutput(const std::u16string& text) const;
    void writeError(const std::u16string& text) const;
};

// The interpreter's command distributor: a queue of requests served by its own worker threads,
// which evaluate the registered interpreter functions and complete each request through its
// delegate. How it completes is selectable (Behaviour) so that every path a caller can meet
// is reachable. Functions are registered before requests name them; the registry and the
// behaviour may be changed while requests run, for requests registered afterwards.
class CmdDistributor {
public:
    // Takes the inputs (still the distributor's) and returns new output arrays, which the
    // distributor then owns; throws RuntimeException (or any error) to fail the request.
    using ArrayFunction
        = std::function<std::vector<txArray*>(const std::vector<const txArray*>& inputs, const CallContext& context)>;
    // One text input, one text output.
    using TextFunction = std::function<std::u16string(const std::u16string& argument)>;

    enum class Answers {
        // Every request runs the function on a worker.
        Computed,
        // The function answers an argument alike for as long as it is registered: each answer
        // is kept (errors are not), and a request for an argument answered before is completed
        // on the requesting thread, without a worker.
        Remembered,
        // The function only reads data that stay as they are while it is registered, and may
        // run on several threads at once: every request is completed on the requesting thread,
        // so that a lookup costs no hand-over to a worker and back.
        FromData,
    };

    enum class Completion {
        // The data object converts the outputs into a typed-value record.
        TypedValue,
        // Inputs are taken serialized; outputs are serialized into the record.
        SerializedArrays,
        // The outputs are offered to the data object as data arrays.
        DataArrayList,
        // The record holds data arrays.
        DataArrayRecord,
    };

    enum class Fate {
        Answer,
        // The delegate is destroyed without a delivery.
        DropDelegate,
        // The delegate releases its promise; the request is never completed.
        ReleasePromise,
    };

    struct Behaviour {
        Completion completion = Completion::TypedValue;
        // Start the delegate before the delivery, or deliver first and start afterwards.
        bool startBeforeDelivery = true;
        // Deliver a superseded error first, then the answer.
        bool deliverTwice = false;
        Fate fate = Fate::Answer;
        // When false, registration leaves the delegate with the caller and the request is not run.
        bool takeDelegate = true;
        // Installed on each delegate when set.
        boost::function<void()> waitCallback;
    };

    class Tracked;
    using RequestTracking = Tracked*;
    struct RequestTrackingDeleter {
        void operator()(RequestTracking tracking) const noexcept;
    };

    explicit CmdDistributor(std::size_t workerCount);
    // Finishes the queued requests, then stops and joins the workers. When the last share is
    // dropped on one of its own workers (by a function or a delegate), that worker cannot be
    // joined: it finishes its request and whatever is still queued on its own and then ends.
    ~CmdDistributor();

    CmdDistributor(const CmdDistributor&) = delete;
    CmdDistributor& operator=(const CmdDistributor&) = delete;

    void registerFunction(const std::string& name, ArrayFunction function);
    // The one input must be a character array; the answer becomes the one output.
    // Registering a name again forgets the answers remembered for it.
    void registerTextFunction(const std::string& name, TextFunction function, Answers answers = Answers::Computed);

    void setBehaviour(Behaviour behaviour);

    // Registers `request` with `delegate`, which it takes unless the behaviour says otherwise.
    // `trackCompletion` is recorded; `onFinished`, when set, runs on the worker once the
    // request is done. Release the handle with RequestTrackingDeleter.
    RequestTracking registerRequest(const boost::shared_ptr<CmdRequest>& request,
                                    std::unique_ptr<PromiseDelegate>& delegate, RunOptions& options,
                                    const foundation::msg_svc::exchange::IDType& id, bool trackCompletion,
                                    std::function<void()> onFinished);
    // Queues the registered request. `priority` is recorded; requests run in queue order.
    void runRequest(RequestTracking tracking, const foundation::msg_svc::exchange::IDType& id, RunOptions&& options,
                    int priority);

    // A queued request is taken off the queue and fails with status Interrupted.
    tvm::TaskReference::CancelStatus cancel(const foundation::msg_svc::exchange::IDType& id, bool force);
    // Requests here are always ready to execute.
    void setReadyToExecute(const foundation::msg_svc::exchange::IDType& id);

    // Blocks until the queue is empty and no worker is busy.
    void waitUntilIdle();
    std::size_t requestsRun() const;
    // Requests completed on the requesting thread (a remembered answer, or a function of data).
    std::size_t requestsAnsweredHere() const;
    // Deliveries the delegate refused (a second answer to a filled slot).
    std::size_t refusedDeliveries() const;

private:
    struct Job;
    class Memory;
    struct Registered;
    struct Settings;
    // Everything the workers use; each worker holds a share, so a worker that outlives the
    // distributor (see the destructor) still has it.
    struct State;

    std::shared_ptr<State> state_;
    std::vector<boost::thread> workers_;
};

} // namespace cmddistributor
