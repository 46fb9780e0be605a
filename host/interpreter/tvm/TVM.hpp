#pragma once

#include "host/interpreter/tlutil/io/TLSink.hpp"

#include <boost/shared_ptr.hpp>

#include <mutex>

namespace cmddistributor {
class CmdDistributor;
}

namespace tvm {

// A sink as a VM hands it to a request: writes are serialised and go to the sink it adapts.
class AdaptedSink : public tlutil::io::TLSink {
public:
    AdaptedSink(boost::shared_ptr<tlutil::io::TLSink> target, int stream);

    void write(const std::u16string& text) override;
    const boost::shared_ptr<tlutil::io::TLSink>& getTarget() const { return target_; }
    // 0 for the output stream, 1 for the error stream.
    int getStream() const { return stream_; }

private:
    std::mutex mutex_;
    boost::shared_ptr<tlutil::io::TLSink> target_;
    int stream_;
};

// An interpreter virtual machine; requests reach it through its command distributor, if it has one.
class TVM {
public:
    explicit TVM(boost::shared_ptr<cmddistributor::CmdDistributor> distributor);
    ~TVM();

    TVM(const TVM&) = delete;
    TVM& operator=(const TVM&) = delete;

    // Empty when the VM has no distributor.
    const boost::shared_ptr<cmddistributor::CmdDistributor>& getCmdDistributor() const { return distributor_; }

    // The sink a request of this VM uses for `sink` on `stream` (0 output, 1 error). An empty
    // sink stays empty.
    boost::shared_ptr<tlutil::io::TLSink> adaptSink(const boost::shared_ptr<tlutil::io::TLSink>& sink,
                                                    int stream) const;

private:
    boost::shared_ptr<cmddistributor::CmdDistributor> distributor_;
};

} // namespace tvm
