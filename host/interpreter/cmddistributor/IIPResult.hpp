#pragma once

#include "host/interpreter/cmddistributor/RuntimeException.hpp"
#include "host/interpreter/msg_svc/IDType.hpp"

#include <boost/optional.hpp>

namespace cmddistributor {

// What the distributor reports at the end of a request: its identifier and, when the
// interpreter failed, the error.
class IIPResult {
public:
    IIPResult(foundation::msg_svc::exchange::IDType id, boost::optional<RuntimeException> error);
    virtual ~IIPResult();

    IIPResult(const IIPResult&) = delete;
    IIPResult& operator=(const IIPResult&) = delete;

    const foundation::msg_svc::exchange::IDType& getRequestID() const { return id_; }
    const boost::optional<RuntimeException>& getError() const { return error_; }
    // The error's status, or Completed when there is none.
    tlutil::cmddistributor::inExecutionStatus getExecutionStatus() const;

private:
    foundation::msg_svc::exchange::IDType id_;
    boost::optional<RuntimeException> error_;
};

} // namespace cmddistributor
