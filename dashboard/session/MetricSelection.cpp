#include "dashboard/session/MetricSelection.hpp"

#include "dashboard/catalog/MetricCatalog.hpp"
#include "dashboard/session/RunSettings.hpp"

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

MetricSelection::MetricSelection(const std::vector<std::string>& asked, const std::vector<std::string>& published,
                                 bool drawsPicture)
    : named_(!asked.empty())
{
    for (const std::string& id : asked) {
        if (!contains(published, id)) {
            std::string valid;
            for (const std::string& known : published) {
                valid += "\n  " + known;
            }
            throw RunSettingsError(fmt::format("unknown metric \"{}\"; the valid ones are:{}", id, valid));
        }
        if (!contains(ids_, id)) {
            ids_.push_back(id);
        }
    }
    if (asked.empty()) {
        ids_ = published;
    }
    reported_ = ids_.size();
    if (drawsPicture) {
        for (const std::string_view id : hierarchyMetrics) {
            if (!contains(ids_, id)) {
                ids_.emplace_back(id);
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
