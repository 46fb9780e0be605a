#pragma once

#include "host/interpreter/cmddistributor/CmdRequest.hpp"
#include "host/interpreter/cmddistributor/FEvalIIP.hpp"
#include "host/interpreter/cmddistributor/RunOptions.hpp"

#include <string>

namespace cmddistributor {

// A request that calls the interpreter function `functionName` with one text input and asks
// for one output; it carries the options' sinks and is tied to no console stream.
class FEvalCmdRequest : public CmdRequest {
public:
    FEvalCmdRequest(const std::string& functionName, const std::u16string& argument, const RunOptions& options);
    ~FEvalCmdRequest() override;

    boost::shared_ptr<IIP> getIIP() const override;

private:
    boost::shared_ptr<FEvalIIP> iip_;
};

} // namespace cmddistributor
