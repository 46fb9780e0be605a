/*
 * Sets up the sinks that receive a request's output and errors, starting with standard streams and
 * switching to caller-supplied buffers on demand.
 */
#include "host/interpreter/cmddistributor/RunOptions.hpp"

#include <boost/make_shared.hpp>

namespace cmddistributor {

RunOptions::RunOptions()
    : outSink_(boost::make_shared<tlutil::io::StandardStreamSink>(0)),
      errSink_(boost::make_shared<tlutil::io::StandardStreamSink>(1))
{
}

tlutil::io::SinkTraits RunOptions::getDefaultSinkTraits()
{
    return tlutil::io::SinkTraits {};
}

void RunOptions::setErrStream(const boost::shared_ptr<tlutil::io::StreamBuffer>& buffer, tlutil::io::SinkTraits traits)
{
    // Replaces the sink rather than changing it, so copies of these options made earlier keep
    // writing to the old one.
    errSink_ = boost::make_shared<tlutil::io::StreamBufferSink>(buffer, traits);
}

void RunOptions::setOutStream(const boost::shared_ptr<tlutil::io::StreamBuffer>& buffer, tlutil::io::SinkTraits traits)
{
    outSink_ = boost::make_shared<tlutil::io::StreamBufferSink>(buffer, traits);
}

} // namespace cmddistributor
