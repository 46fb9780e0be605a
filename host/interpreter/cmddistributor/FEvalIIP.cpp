/*
 * Carries one function call as a payload: the constructor fills the members, and const getters
 * hand them out unchanged.
 */
#include "host/interpreter/cmddistributor/FEvalIIP.hpp"

#include "host/interpreter/cmddistributor/IIPResult.hpp"

#include <utility>

namespace cmddistributor {

FEvalIIP::Data::~Data() = default;

// Parameters taken by value are moved from here, so code added to the body must read the members
// instead.
FEvalIIP::FEvalIIP(Function function, std::size_t outputCount, boost::shared_ptr<Data> data, IqmStreamID streamID,
                   boost::shared_ptr<tlutil::io::TLSink> outputSink, boost::shared_ptr<tlutil::io::TLSink> errorSink,
                   tlutil::contextmgr::TvmID callerTvm, tlutil::contextmgr::TvmID targetTvm, bool flag,
                   std::string origin)
    : function_(std::move(function)),
      outputCount_(outputCount),
      data_(std::move(data)),
      streamID_(streamID),
      outputSink_(std::move(outputSink)),
      errorSink_(std::move(errorSink)),
      callerTvm_(callerTvm),
      targetTvm_(targetTvm),
      flag_(flag),
      origin_(std::move(origin))
{
}

// Releases this payload's shares of the data object and sinks, which live on while others hold
// them.
FEvalIIP::~FEvalIIP() = default;

} // namespace cmddistributor
