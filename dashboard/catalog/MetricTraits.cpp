/*
 * Answers questions about a metric by linear scans of the constant metricTraits table, so calls
 * need no order.
 */
#include "dashboard/catalog/MetricTraits.hpp"

#include <algorithm>
#include <iterator>

namespace qddash {

const MetricTraits& traitsOf(std::string_view id)
{
    // Static because the function returns a reference, which must stay valid after the call.
    static constexpr MetricTraits unlisted;
    const auto* found = std::find_if(std::begin(metricTraits), std::end(metricTraits),
                                     [id](const MetricTraits& traits) { return traits.id == id; });
    return found != std::end(metricTraits) ? *found : unlisted;
}

bool feedsAnAggregation(std::string_view id)
{
    return std::any_of(std::begin(metricTraits), std::end(metricTraits),
                       [id](const MetricTraits& traits) { return traits.fedBy == id; });
}

} // namespace qddash
