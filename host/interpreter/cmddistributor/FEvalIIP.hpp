#pragma once

#include "host/interpreter/cmddistributor/CmdRequest.hpp"
#include "host/interpreter/cmddistributor/IIP.hpp"
#include "host/interpreter/cmddistributor/detail/Serializer.hpp"
#include "host/interpreter/msg_svc/IDType.hpp"
#include "host/interpreter/telvardata/Array.hpp"
#include "host/interpreter/tlutil/contextmgr/TvmID.hpp"

#include <boost/shared_ptr.hpp>
#include <boost/variant.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class txArray;

namespace cmddistributor {

class IIPResult;

// A payload that calls one interpreter function: by name (or by a function value), asking for
// a number of outputs, with inputs and result conversion supplied by the caller's data object.
class FEvalIIP : public IIP {
public:
    // The caller's side of a function call; the distributor calls it from its own threads.
    class Data {
    public:
        Data() = default;
        virtual ~Data();

        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;

        // The inputs as byte vectors (the form of detail::serializeTxArrays).
        virtual std::vector<detail::ByteVector> serializedInputs() = 0;
        // The inputs as new arrays; the distributor owns and destroys them.
        virtual std::vector<txArray*> inputs() = 0;
        // Called once when a worker starts to evaluate the request.
        virtual void notifyStarted() = 0;
        // A result record from outputs given as data arrays.
        virtual std::unique_ptr<IIPResult> createResult(const std::vector<foundation::telvardata::Array>& outputs) = 0;
        // A result record for request `id` from the function's output arrays (still the
        // distributor's); the distributor owns the record.
        virtual std::unique_ptr<IIPResult> createResult(const foundation::msg_svc::exchange::IDType& id,
                                                        const std::vector<txArray*>& outputs)
            = 0;
        // Whether the request may be interrupted while it runs.
        virtual bool isInterruptible() = 0;
    };

    using Function = boost::variant<std::string, foundation::telvardata::Array>;

    FEvalIIP(Function function, std::size_t outputCount, boost::shared_ptr<Data> data, IqmStreamID streamID,
             boost::shared_ptr<tlutil::io::TLSink> outputSink, boost::shared_ptr<tlutil::io::TLSink> errorSink,
             tlutil::contextmgr::TvmID callerTvm, tlutil::contextmgr::TvmID targetTvm, bool flag, std::string origin);
    ~FEvalIIP() override;

    const Function& getFunction() const { return function_; }
    std::size_t getOutputCount() const { return outputCount_; }
    const boost::shared_ptr<Data>& getData() const { return data_; }
    IqmStreamID getStreamID() const { return streamID_; }
    const boost::shared_ptr<tlutil::io::TLSink>& getOutputSink() const { return outputSink_; }
    const boost::shared_ptr<tlutil::io::TLSink>& getErrorSink() const { return errorSink_; }
    tlutil::contextmgr::TvmID getCallerTvm() const { return callerTvm_; }
    tlutil::contextmgr::TvmID getTargetTvm() const { return targetTvm_; }
    bool getFlag() const { return flag_; }
    // Where the request comes from, for diagnostics.
    const std::string& getOrigin() const { return origin_; }

private:
    Function function_;
    std::size_t outputCount_;
    boost::shared_ptr<Data> data_;
    IqmStreamID streamID_;
    boost::shared_ptr<tlutil::io::TLSink> outputSink_;
    boost::shared_ptr<tlutil::io::TLSink> errorSink_;
    tlutil::contextmgr::TvmID callerTvm_;
    tlutil::contextmgr::TvmID targetTvm_;
    bool flag_;
    std::string origin_;
};

} // namespace cmddistributor
