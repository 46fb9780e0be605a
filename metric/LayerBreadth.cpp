#include "metric/LayerBreadth.hpp"

#include <stdexcept>

namespace metric {

LayerBreadth::LayerBreadth()
{
    setAlgorithmID(u"qdcomp.LayerBreadth");
    setVersion(1);
    addSupportedValueDataType(data::ValueType::Uint64);
}

LayerBreadth::~LayerBreadth() = default;

std::vector<data::Result> LayerBreadth::algorithm(std::shared_ptr<data::ResultFactory> /*resultFactory*/,
                                                  const alm::gdb::QueryResult& /*queryResult*/)
{
    throw std::logic_error("qdcomp.LayerBreadth: not implemented yet");
}

} // namespace metric
