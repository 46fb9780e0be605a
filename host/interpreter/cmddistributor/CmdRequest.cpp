/*
 * Stores a request's stream and its shares of the sinks; the payload comes from a virtual getter
 * that derived requests override.
 */
#include "host/interpreter/cmddistributor/CmdRequest.hpp"

#include "host/interpreter/cmddistributor/IIP.hpp"

#include <utility>

namespace cmddistributor {

CmdRequest::CmdRequest(IqmStreamID streamID, boost::shared_ptr<tlutil::io::TLSink> outputSink,
                       boost::shared_ptr<tlutil::io::TLSink> errorSink)
    : streamID_(streamID), outputSink_(std::move(outputSink)), errorSink_(std::move(errorSink))
{
}

CmdRequest::~CmdRequest() = default;

boost::shared_ptr<IIP> CmdRequest::getIIP() const
{
    return {};
}

// Every payload class needs this definition to link, FEvalIIP included.
IIP::~IIP() = default;

} // namespace cmddistributor
