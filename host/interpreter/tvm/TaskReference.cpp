/*
 * Implements task handles as a pair of distributor and request identifier, with cancel and ready
 * calls forwarded to that distributor. The null variant answers without any distributor, so
 * callers can treat both alike.
 */
#include "host/interpreter/tvm/TaskReference.hpp"

#include "host/interpreter/cmddistributor/CmdDistributor.hpp"
#include "host/interpreter/tvm/detail/CmdDistributorTaskReference.hpp"
#include "host/interpreter/tvm/detail/NullCmdDistributorTaskReference.hpp"

#include <stdexcept>
#include <utility>

namespace tvm {

TaskReference::~TaskReference() = default;

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface takes the continuation by value
void TaskReference::addContinuation(std::function<void()> /*continuation*/)
{
    // The continuation is discarded unrun; a task type that supports continuations must override
    // this.
    throw std::runtime_error("then is unsupported");
}

// Does nothing by default, so handles with no distributor behind them accept the call.
void TaskReference::setReadyToExecute()
{
}

namespace detail {

CmdDistributorTaskReference::CmdDistributorTaskReference(boost::shared_ptr<cmddistributor::CmdDistributor> distributor,
                                                         foundation::msg_svc::exchange::IDType id)
    : distributor_(std::move(distributor)), id_(id)
{
}

CmdDistributorTaskReference::~CmdDistributorTaskReference() = default;

TaskReference::CancelStatus CmdDistributorTaskReference::cancel(bool force)
{
    // An empty distributor gives NoTask, the same answer as the null handle; otherwise the
    // distributor decides the status.
    return distributor_ ? distributor_->cancel(id_, force) : CancelStatus::NoTask;
}

void CmdDistributorTaskReference::setReadyToExecute()
{
    if (distributor_) {
        distributor_->setReadyToExecute(id_);
    }
}

TaskReference::CancelStatus NullCmdDistributorTaskReference::cancel(bool /*force*/)
{
    return CancelStatus::NoTask;
}

} // namespace detail
} // namespace tvm
