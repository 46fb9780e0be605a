#pragma once

#include "host/alm/Artifact.hpp"
#include "host/metric/DirectMetric.hpp"
#include "host/metric/data/Result.hpp"
#include "host/metric/data/ResultFactory.hpp"

#include <memory>
#include <vector>

namespace metric {

// A metric of a list of artifacts, giving one result.
class SimpleMetric : public DirectMetric {
public:
    ~SimpleMetric() override;

    std::u16string getFullyQualifiedTcosTypeName() const override;

    virtual data::Result algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                                   const std::vector<alm::Artifact>& artifacts)
        = 0;

protected:
    SimpleMetric();
};

} // namespace metric
