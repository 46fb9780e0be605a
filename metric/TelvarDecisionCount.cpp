/*
 * Sets up a metric with its identifier, version and unsigned 64-bit value type, and computes it by
 * handing the host's getDecisionCount to countCode along with the metric itself, the result
 * factory and the artifacts.
 */
#include "metric/TelvarDecisionCount.hpp"

#include "host/ca_utils/TelvarCounts.hpp"
#include "metric/CodeCount.hpp"

namespace metric {

TelvarDecisionCount::TelvarDecisionCount()
{
    setAlgorithmID(u"qdcomp.TELVARDecisions");
    setVersion(1);
    addSupportedValueDataType(data::ValueType::Uint64);
}

TelvarDecisionCount::~TelvarDecisionCount() = default;

data::Result TelvarDecisionCount::algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                                            const std::vector<alm::Artifact>& artifacts)
{
    return countCode(*this, resultFactory, artifacts, ca_utils::getDecisionCount);
}

} // namespace metric
