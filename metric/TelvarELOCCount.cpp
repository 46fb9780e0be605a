#include "metric/TelvarELOCCount.hpp"

#include <stdexcept>

namespace metric {

TelvarELOCCount::TelvarELOCCount()
{
    setAlgorithmID(u"qdcomp.TELVAReLOC");
    setVersion(1);
    addSupportedValueDataType(data::ValueType::Uint64);
}

TelvarELOCCount::~TelvarELOCCount() = default;

data::Result TelvarELOCCount::algorithm(std::shared_ptr<data::ResultFactory> /*resultFactory*/,
                                        const std::vector<alm::Artifact>& /*artifacts*/)
{
    throw std::logic_error("qdcomp.TELVAReLOC: not implemented yet");
}

} // namespace metric
