/*
 * Declares a SimpleMetric whose constructor sets its identity and whose algorithm override turns
 * artifacts into a result.
 */
#pragma once

#include "host/metric/SimpleMetric.hpp"

namespace metric {

class TelvarDecisionCount : public SimpleMetric {
public:
    TelvarDecisionCount();
    ~TelvarDecisionCount() override;

    data::Result algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                           const std::vector<alm::Artifact>& artifacts) override;
};

} // namespace metric
