/*
 * Computes a metric by passing the host's getELOC to countCode together with the metric itself;
 * the constructor first sets the identifier, version 1 and Uint64 as a supported value type.
 */
#include "metric/TelvarELOCCount.hpp"

#include "host/ca_utils/TelvarCounts.hpp"
#include "metric/CodeCount.hpp"

namespace metric {

TelvarELOCCount::TelvarELOCCount()
{
    setAlgorithmID(u"qdcomp.TELVAReLOC");
    setVersion(1);
    addSupportedValueDataType(data::ValueType::Uint64);
}

TelvarELOCCount::~TelvarELOCCount() = default;

data::Result TelvarELOCCount::algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                                        const std::vector<alm::Artifact>& artifacts)
{
    return countCode(*this, resultFactory, artifacts, ca_utils::getELOC);
}

} // namespace metric
