#include "metric/TelvarDecisionCount.hpp"

#include "host/ca_utils/TelvarCounts.hpp"
#include "metric/ArtifactCode.hpp"

#include <cstdint>
#include <stdexcept>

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
    if (!resultFactory) {
        throw std::invalid_argument("qdcomp.TELVARDecisions: no result factory");
    }
    data::Result result = resultFactory->createResult(getID(), artifacts, data::ValueType::Uint64);
    std::uint64_t count = 0;
    if (!artifacts.empty()) {
        count = ca_utils::getDecisionCount(getArtifactCode(artifacts.front()));
    }
    data::setValue(result, count);
    return result;
}

} // namespace metric
