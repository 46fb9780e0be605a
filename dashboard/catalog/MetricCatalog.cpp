/*
 * Widens a metric identifier byte by byte, without decoding UTF-8.
 */
#include "dashboard/catalog/MetricCatalog.hpp"

namespace qddash {

std::u16string wideMetricID(std::string_view id)
{
    return std::u16string(id.begin(), id.end());
}

} // namespace qddash
