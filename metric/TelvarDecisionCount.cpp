#include "metric/TelvarDecisionCount.hpp"

#include <stdexcept>

namespace metric {

TelvarDecisionCount::TelvarDecisionCount()
{
    setAlgorithmID(u"qdcomp.TELVARDecisions");
    setVersion(1);
    addSupportedValueDataType(data::ValueType::Uint64);
}

TelvarDecisionCount::~TelvarDecisionCount() = default;

data::Result TelvarDecisionCount::algorithm(std::shared_ptr<data::ResultFactory> /*resultFactory*/,
                                            const std::vector<alm::Artifact>& /*artifacts*/)
{
    throw std::logic_error("qdcomp.TELVARDecisions: not implemented yet");
}

} // namespace metric
