#include "metric/LayerDepth.hpp"

#include <stdexcept>

namespace metric {

LayerDepth::LayerDepth()
{
    setAlgorithmID(u"qdcomp.LayerDepth");
    setVersion(1);
    addSupportedValueDataType(data::ValueType::Uint64);
}

LayerDepth::~LayerDepth() = default;

std::vector<data::Result> LayerDepth::algorithm(std::shared_ptr<data::ResultFactory> /*resultFactory*/,
                                                const alm::gdb::QueryResult& /*queryResult*/)
{
    throw std::logic_error("qdcomp.LayerDepth: not implemented yet");
}

} // namespace metric
