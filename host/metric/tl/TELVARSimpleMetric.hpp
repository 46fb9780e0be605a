#pragma once

#include "host/metric/SimpleMetric.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"

namespace metric::tl {

// A simple metric computed by a TELVAR function: one Uint64 result on the
// given artifacts, the function's count for the first of them (0 for none).
// Its identifier is the function name.
class TELVARSimpleMetric : public SimpleMetric, public TELVARImplementedAlgorithmMixin {
public:
    explicit TELVARSimpleMetric(std::u16string functionName);
    ~TELVARSimpleMetric() override;

    data::Result algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                           const std::vector<alm::Artifact>& artifacts) override;
};

} // namespace metric::tl
