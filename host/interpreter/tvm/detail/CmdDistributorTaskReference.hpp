#pragma once

#include "host/interpreter/msg_svc/IDType.hpp"
#include "host/interpreter/tvm/TaskReference.hpp"

#include <boost/shared_ptr.hpp>

namespace cmddistributor {
class CmdDistributor;
}

namespace tvm::detail {

// The task of one request submitted to a distributor; keeps the distributor alive.
class CmdDistributorTaskReference : public TaskReference {
public:
    CmdDistributorTaskReference(boost::shared_ptr<cmddistributor::CmdDistributor> distributor,
                                foundation::msg_svc::exchange::IDType id);
    ~CmdDistributorTaskReference() override;

    CancelStatus cancel(bool force) override;
    void setReadyToExecute() override;

private:
    boost::shared_ptr<cmddistributor::CmdDistributor> distributor_;
    foundation::msg_svc::exchange::IDType id_;
};

} // namespace tvm::detail
