#pragma once

#include "host/interpreter/tlutil/io/TLSink.hpp"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace cmddistributor {

class IIP;

// Which console stream a request belongs to.
enum class IqmStreamID : std::int32_t {
    Console = 0,
    // Not tied to any console: the request's output goes only to its own sinks.
    Unattached = -2,
};

// A request to the distributor: its stream, its sinks and the payload that says what to run.
class CmdRequest {
public:
    CmdRequest(IqmStreamID streamID, boost::shared_ptr<tlutil::io::TLSink> outputSink,
               boost::shared_ptr<tlutil::io::TLSink> errorSink);
    virtual ~CmdRequest();

    CmdRequest(const CmdRequest&) = delete;
    CmdRequest& operator=(const CmdRequest&) = delete;

    IqmStreamID getStreamID() const { return streamID_; }
    const boost::shared_ptr<tlutil::io::TLSink>& getOutputSink() const { return outputSink_; }
    const boost::shared_ptr<tlutil::io::TLSink>& getErrorSink() const { return errorSink_; }

    // A new share of the payload; empty for a request that carries none.
    virtual boost::shared_ptr<IIP> getIIP() const;

private:
    IqmStreamID streamID_;
    boost::shared_ptr<tlutil::io::TLSink> outputSink_;
    boost::shared_ptr<tlutil::io::TLSink> errorSink_;
};

} // namespace cmddistributor
