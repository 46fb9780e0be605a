/*
 * Packs a function name and one text argument into an FEvalIIP payload, which the constructor
 * builds once and getIIP then hands out as the same shared object.
 */
#include "bridge/FEvalCmdRequest.hpp"

#include "bridge/FEvalOpaqueData.hpp"

#include <boost/make_shared.hpp>

namespace cmddistributor {

namespace {
constexpr const char* origin = "metric/TelvarDecisionCount";
}

FEvalCmdRequest::FEvalCmdRequest(const std::string& functionName, const std::u16string& argument,
                                 const RunOptions& options)
    : CmdRequest(IqmStreamID::Unattached, options.getOutSink(), options.getErrSink())
{
    std::string name = functionName;
    std::u16string input = argument;
    // Stream ID and sinks are read back from the CmdRequest base, already constructed here; the 1
    // asks for one output.
    iip_ = boost::make_shared<FEvalIIP>(
        std::move(name), 1, boost::make_shared<FEvalOpaqueData>(std::move(input)), getStreamID(), getOutputSink(),
        getErrorSink(), tlutil::contextmgr::UndefinedTvmID, tlutil::contextmgr::UndefinedTvmID, false, origin);
}

FEvalCmdRequest::~FEvalCmdRequest() = default;

boost::shared_ptr<IIP> FEvalCmdRequest::getIIP() const
{
    return iip_;
}

} // namespace cmddistributor
