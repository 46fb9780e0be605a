#pragma once

#include "host/alm/Artifact.hpp"
#include "host/metric/Algorithm.hpp"
#include "host/metric/data/Result.hpp"
#include "host/metric/data/ResultFactory.hpp"

#include <memory>
#include <vector>

namespace metric {

// A metric that combines child results that other algorithms produced.
class AggregationMetric : public Algorithm {
public:
    ~AggregationMetric() override;

    std::u16string getFullyQualifiedTcosTypeName() const override;

    // `artifacts` are the artifacts the aggregated result is about; an
    // algorithm may ignore them.
    virtual data::Result aggregate(std::shared_ptr<data::ResultFactory> resultFactory,
                                   const std::vector<alm::Artifact>& artifacts,
                                   const std::vector<data::Result>& childResults)
        = 0;

protected:
    AggregationMetric();
};

} // namespace metric
