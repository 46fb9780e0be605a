#pragma once

#include "host/interpreter/cmddistributor/CmdDistributor.hpp"
#include "host/interpreter/cmddistributor/CmdRequest.hpp"
#include "host/interpreter/cmddistributor/RunOptions.hpp"
#include "host/interpreter/msg_svc/IDType.hpp"

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/future.hpp>

#include <string>

namespace cmddistributor {

// Builds the request that calls `functionName` with the one text input `argument`, hands it
// with a new completion delegate to `distributor` and returns the caller's end of the result
// slot. Absent options become default RunOptions, an absent identifier a fresh one. Throws
// std::invalid_argument for an empty `distributor`.
boost::unique_future<std::u16string>
submitFunctionCall(const boost::shared_ptr<CmdDistributor>& distributor, const std::string& functionName,
                   const std::u16string& argument, boost::optional<RunOptions> options = boost::none,
                   boost::optional<foundation::msg_svc::exchange::IDType> id = boost::none);

// Registers and runs a built `request`, as submitFunctionCall does. Throws
// std::invalid_argument for an empty request, one without a payload, or an empty `distributor`
// (which nothing could answer); nothing is registered then.
boost::unique_future<std::u16string> submitRequest(const boost::shared_ptr<CmdDistributor>& distributor,
                                                   const boost::shared_ptr<CmdRequest>& request, RunOptions options,
                                                   const foundation::msg_svc::exchange::IDType& id);

} // namespace cmddistributor
