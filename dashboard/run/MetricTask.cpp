/*
 * Sorts an algorithm into the family it is run as by trying casts in a fixed order, so the first
 * match wins.
 */
#include "dashboard/run/MetricTask.hpp"

namespace qddash {

MetricFamily familyOf(metric::Algorithm& algorithm)
{
    if (auto* graph = dynamic_cast<metric::GraphMetric*>(&algorithm)) {
        return graph;
    }
    if (auto* aggregation = dynamic_cast<metric::AggregationMetric*>(&algorithm)) {
        return aggregation;
    }
    if (auto* simple = dynamic_cast<metric::SimpleMetric*>(&algorithm)) {
        return simple;
    }
    return std::monostate {};
}

} // namespace qddash
