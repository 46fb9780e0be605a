/*
 * Sends a function call to the distributor and returns the future that will hold its text.
 * submitFunctionCall fills in missing options and identifier, builds the request and passes it to
 * submitRequest. That checks its arguments, creates a delegate that converts the result with
 * extractTextResult, takes the future from it, then registers and runs the request.
 */
#include "bridge/FunctionCall.hpp"

#include "bridge/FEvalCmdRequest.hpp"
#include "bridge/PromiseDelegateT.hpp"
#include "bridge/ResultExtraction.hpp"

#include <boost/make_shared.hpp>

#include <memory>
#include <stdexcept>
#include <utility>

namespace cmddistributor {

boost::unique_future<std::u16string> submitFunctionCall(const boost::shared_ptr<CmdDistributor>& distributor,
                                                        const std::string& functionName, const std::u16string& argument,
                                                        boost::optional<RunOptions> options,
                                                        boost::optional<foundation::msg_svc::exchange::IDType> id)
{
    RunOptions runOptions = options ? std::move(*options) : RunOptions();
    const foundation::msg_svc::exchange::IDType requestID = id ? *id : foundation::msg_svc::exchange::IDType();
    // The request reads its sinks from runOptions, so it must be built before the next line moves
    // them away.
    auto request = boost::make_shared<FEvalCmdRequest>(functionName, argument, runOptions);
    return submitRequest(distributor, request, std::move(runOptions), requestID);
}

boost::unique_future<std::u16string> submitRequest(const boost::shared_ptr<CmdDistributor>& distributor,
                                                   const boost::shared_ptr<CmdRequest>& request, RunOptions options,
                                                   const foundation::msg_svc::exchange::IDType& id)
{
    // All three checks come before the delegate is made and the request registered, so a rejected
    // call leaves nothing to undo.
    if (!request) {
        throw std::invalid_argument("request cannot be null.");
    }
    boost::shared_ptr<IIP> iip = request->getIIP();
    if (!iip) {
        throw std::invalid_argument("request must contain an IIP.");
    }
    if (!distributor) {
        throw std::invalid_argument("submitRequest: the distributor is null");
    }
    auto delegate = std::make_unique<PromiseDelegateT<std::u16string>>(&extractTextResult);
    // The caller's end exists before the distributor sees the request, so a completion that
    // happens during registration or run is already in the slot.
    boost::unique_future<std::u16string> slot = delegate->getFuture();
    std::unique_ptr<PromiseDelegate> owned = std::move(delegate);
    {
        // Registration gets options intact; only runRequest, their last user, may move them. The
        // inner block makes the deleter run before the delegate is dropped, and also when
        // runRequest throws.
        std::unique_ptr<CmdDistributor::Tracked, CmdDistributor::RequestTrackingDeleter> tracking(
            distributor->registerRequest(request, owned, options, id, true, {}));
        distributor->runRequest(tracking.get(), id, std::move(options), 0);
    }
    // A delegate the distributor did not take goes now; its slot holds boost::broken_promise.
    owned.reset();
    return slot;
}

} // namespace cmddistributor
