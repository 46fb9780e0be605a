#pragma once

#include "host/interpreter/tvm/TaskReference.hpp"

namespace tvm::detail {

// Stands for a request that was never submitted: nothing to cancel.
class NullCmdDistributorTaskReference : public TaskReference {
public:
    CancelStatus cancel(bool force) override;
};

} // namespace tvm::detail
