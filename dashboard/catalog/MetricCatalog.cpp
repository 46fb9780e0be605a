/*
 * Tells the two hierarchy metrics from the others and widens identifiers, one char per UTF-16
 * unit.
 */
#include "dashboard/catalog/MetricCatalog.hpp"

namespace qddash {

bool isHierarchyMetric(std::string_view metric)
{
    return metric == metricid::layerDepth || metric == metricid::layerBreadth;
}

std::u16string wideMetricID(std::string_view id)
{
    return std::u16string(id.begin(), id.end());
}

} // namespace qddash
