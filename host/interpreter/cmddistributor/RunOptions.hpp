#pragma once

#include "host/interpreter/tlutil/cmddistributor/ExecutionStatus.hpp"
#include "host/interpreter/tlutil/io/TLSink.hpp"

#include <boost/shared_ptr.hpp>

namespace cmddistributor {

// How one request is run: where its output and error streams go and when it leaves the queue.
// Copies share the sinks.
class RunOptions {
public:
    // Output to the process's standard output, errors to its standard error.
    RunOptions();

    static tlutil::io::SinkTraits getDefaultSinkTraits();

    // The error sink now writes into `buffer` with `traits`.
    void setErrStream(const boost::shared_ptr<tlutil::io::StreamBuffer>& buffer, tlutil::io::SinkTraits traits);
    void setOutStream(const boost::shared_ptr<tlutil::io::StreamBuffer>& buffer, tlutil::io::SinkTraits traits);

    void setDequeueMode(tlutil::cmddistributor::WhenToDequeue mode) { dequeueMode_ = mode; }
    tlutil::cmddistributor::WhenToDequeue getDequeueMode() const { return dequeueMode_; }

    const boost::shared_ptr<tlutil::io::TLSink>& getOutSink() const { return outSink_; }
    void setOutSink(boost::shared_ptr<tlutil::io::TLSink> sink) { outSink_ = std::move(sink); }
    const boost::shared_ptr<tlutil::io::TLSink>& getErrSink() const { return errSink_; }
    void setErrSink(boost::shared_ptr<tlutil::io::TLSink> sink) { errSink_ = std::move(sink); }

private:
    boost::shared_ptr<tlutil::io::TLSink> outSink_;
    boost::shared_ptr<tlutil::io::TLSink> errSink_;
    tlutil::cmddistributor::WhenToDequeue dequeueMode_ = tlutil::cmddistributor::WhenToDequeue::OnStart;
};

} // namespace cmddistributor
