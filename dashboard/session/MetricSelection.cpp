/*
 * Settles which metrics a run makes and in what order, as one list split by a count: the
 * identifiers before reported_ are reported, those after it feed the picture alone. The
 * constructor fixes both, and the queries only compare against that split.
 */
#include "dashboard/session/MetricSelection.hpp"

#include "dashboard/catalog/MetricTraits.hpp"
#include "dashboard/session/RunSettings.hpp"
#include "dashboard/text/MessageText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>

namespace qddash {
namespace {

bool contains(const std::vector<std::string>& ids, std::string_view id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

std::string suggestedMetric(std::string_view id, const std::vector<std::string>& published)
{
    const std::string near = didYouMean(id, published);
    return near.empty() ? "; the bundle's metrics are " + listed(published, "and")
                        : near + "; qd-dashboard list prints the bundle's metrics";
}

MetricSelection::MetricSelection(const std::vector<std::string>& asked, const std::vector<std::string>& published,
                                 bool drawsPicture)
    : named_(!asked.empty())
{
    for (const std::string& id : asked) {
        if (!contains(published, id)) {
            throw DashboardError(ErrorCategory::Settings,
                                 fmt::format("unknown metric \"{}\"{}", id, suggestedMetric(id, published)));
        }
        // The first mention fixes the place: asking for b, a, b gives b, a.
        if (!contains(ids_, id)) {
            ids_.push_back(id);
        }
    }
    if (asked.empty()) {
        ids_ = published;
    }
    // Must be taken before the picture's metrics are appended. With only a asked for and h needed
    // by the picture, the list is a, h and the count stays 1, so h is not reported.
    reported_ = ids_.size();
    if (drawsPicture) {
        for (const MetricTraits& traits : metricTraits) {
            if (traits.drawsPicture && !contains(ids_, traits.id)) {
                ids_.emplace_back(traits.id);
            }
        }
    }
}

bool MetricSelection::reports(std::string_view id) const
{
    const auto end = ids_.begin() + static_cast<std::ptrdiff_t>(reported_);
    return std::find(ids_.begin(), end, id) != end;
}

} // namespace qddash
