/*
 * Calls an interpreter function and blocks until its text result or error arrives. The request
 * goes through the current VM's distributor, with error output sent to a discarding buffer. The
 * result slot and a task reference are joined in a tvm::Future, whose get() returns the text or
 * rethrows the stored error.
 */
#include "bridge/InterpreterFunction.hpp"

#include "bridge/FunctionCall.hpp"
#include "bridge/Future.hpp"
#include "host/interpreter/cmddistributor/CmdDistributor.hpp"
#include "host/interpreter/cmddistributor/RunOptions.hpp"
#include "host/interpreter/cmddistributor/RuntimeException.hpp"
#include "host/interpreter/msg_svc/IDType.hpp"
#include "host/interpreter/tlutil/io/TLNoOutputStreamBuffer.hpp"
#include "host/interpreter/tvm/Factory.hpp"
#include "host/interpreter/tvm/detail/CmdDistributorTaskReference.hpp"
#include "host/interpreter/tvm/detail/NullCmdDistributorTaskReference.hpp"

#include <boost/make_shared.hpp>

#include <memory>
#include <utility>

namespace metric {

namespace {

// Gives a missing VM and a missing distributor the same exception type and Failed status, so
// callers can handle both in one catch.
cmddistributor::RuntimeException interpreterUnavailable(const std::string& message)
{
    return cmddistributor::RuntimeException(tlutil::cmddistributor::Failed, message, "", "", {}, {}, false, {});
}

} // namespace

std::u16string callInterpreterFunction(const std::string& functionName, const std::u16string& argument)
{
    cmddistributor::RunOptions options;
    const tlutil::io::SinkTraits traits = cmddistributor::RunOptions::getDefaultSinkTraits();
    auto discard = boost::make_shared<tlutil::io::TLNoOutputStreamBuffer>();
    options.setErrStream(discard, traits);
    options.setDequeueMode(tlutil::cmddistributor::WhenToDequeue {1});
    cmddistributor::RunOptions submitted = options;

    std::shared_ptr<tvm::TVM> vm = tvm::Factory::getCurrentLocalTVM();
    // Without a current VM there is nobody to ask; the same error as for a VM without a
    // distributor, with its own message, and the empty handle is never used.
    if (!vm) {
        throw interpreterUnavailable("No current TVM available");
    }
    // One identifier serves both the task reference and the submission, so the two refer to the
    // same request.
    const foundation::msg_svc::exchange::IDType id;
    boost::shared_ptr<cmddistributor::CmdDistributor> distributor = vm->getCmdDistributor();

    std::shared_ptr<tvm::TaskReference> task;
    boost::unique_future<std::u16string> slot;
    if (!distributor) {
        task = std::make_shared<tvm::detail::NullCmdDistributorTaskReference>();
        boost::promise<std::u16string> failed;
        // The error is stored rather than thrown, so this branch also ends in get(), which
        // rethrows it at once. The slot keeps it after the local promise is gone.
        failed.set_exception(boost::copy_exception(interpreterUnavailable("No CmdDistributor available")));
        slot = failed.get_future();
    } else {
        task = std::make_shared<tvm::detail::CmdDistributorTaskReference>(distributor, id);
        // The VM adapts both sinks, 0 for output and 1 for errors, before submitted is moved into
        // the call.
        submitted.setOutSink(vm->adaptSink(submitted.getOutSink(), 0));
        submitted.setErrSink(vm->adaptSink(submitted.getErrSink(), 1));
        slot = cmddistributor::submitFunctionCall(distributor, functionName, argument, std::move(submitted), id);
    }
    tvm::Future<std::u16string> result(std::move(slot), std::move(task));
    // These local handles are released before get() blocks, so this function does not itself hold
    // them during the wait.
    distributor.reset();
    vm.reset();
    return result.get();
}

} // namespace metric
