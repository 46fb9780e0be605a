#pragma once

#include "host/metric/AggregationMetric.hpp"

namespace metric {

// One more than the total of the counts in the child results; 0 when there
// are none. Sums wrap on overflow.
class CyclomaticComplexity : public AggregationMetric {
public:
    CyclomaticComplexity();
    ~CyclomaticComplexity() override;

    // Raises dashboard::aggregation::UnsupportedDataType (as a
    // foundation::core::except::MsgIdException) at the first child whose
    // value is neither Uint64 nor Uint64Vector.
    data::Result aggregate(std::shared_ptr<data::ResultFactory> resultFactory,
                           const std::vector<alm::Artifact>& artifacts,
                           const std::vector<data::Result>& childResults) override;
};

} // namespace metric
