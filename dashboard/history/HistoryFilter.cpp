/*
 * Selects stored rows by metric and artifact, and checks that the names asked for occur in the
 * store. keeps() decides on one row and changes nothing; note() gathers names from rows, and
 * foundAll() and requireFound() compare them with the request, so the rows must be noted before
 * either is asked. An empty request for one kind turns off both filtering and checking for that
 * kind.
 */
#include "dashboard/history/HistoryFilter.hpp"

#include "dashboard/status/DashboardError.hpp"
#include "dashboard/text/NearestName.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace qddash {

namespace {

bool allKnown(const std::vector<std::string>& asked, const std::set<std::string>& known)
{
    return std::all_of(asked.begin(), asked.end(), [&](const std::string& name) { return known.count(name) != 0; });
}

// Throws for the first of `asked` not in `known`, with the nearest there is.
void requireKnown(const std::vector<std::string>& asked, const std::set<std::string>& known, const char* what)
{
    for (const std::string& name : asked) {
        if (known.count(name) == 0) {
            const std::optional<std::string> near = nearestName(name, {known.begin(), known.end()});
            throw DashboardError(ErrorCategory::Usage,
                                 fmt::format("no stored run has the {} \"{}\"{}", what, name,
                                             near ? fmt::format("; did you mean \"{}\"?", *near) : std::string()));
        }
    }
}

} // namespace

HistoryFilter::HistoryFilter(const std::vector<std::string>& metrics, const std::vector<std::string>& artifacts)
    : askedMetrics_(metrics),
      askedArtifacts_(artifacts),
      metrics_(metrics.begin(), metrics.end()),
      artifacts_(artifacts.begin(), artifacts.end())
{
}

// Both kinds must agree, while one match is enough within a kind: metrics a and b with artifact x
// keep a row of b that names x in either of its id lists.
bool HistoryFilter::keeps(const StoredResult& result) const
{
    if (!metrics_.empty() && metrics_.count(result.metric) == 0) {
        return false;
    }
    if (artifacts_.empty()) {
        return true;
    }
    // An entry without an id matches nothing asked for.
    const auto asked = [this](const std::optional<std::string>& id) { return id && artifacts_.count(*id) != 0; };
    return std::any_of(result.artifacts.begin(), result.artifacts.end(), asked)
        || std::any_of(result.forIds.begin(), result.forIds.end(), asked);
}

// Does not consult keeps(): an artifact counts as found even when only rows of metrics not asked
// for name it.
void HistoryFilter::note(const StoredResult& result)
{
    if (!metrics_.empty()) {
        knownMetrics_.insert(result.metric);
    }
    if (artifacts_.empty()) {
        return;
    }
    for (const IdList* ids : {&result.artifacts, &result.forIds}) {
        for (const std::optional<std::string>& id : *ids) {
            if (id) {
                knownArtifacts_.insert(*id);
            }
        }
    }
}

bool HistoryFilter::foundAll() const
{
    return allKnown(askedMetrics_, knownMetrics_) && allKnown(askedArtifacts_, knownArtifacts_);
}

void HistoryFilter::requireFound() const
{
    requireKnown(askedMetrics_, knownMetrics_, "metric");
    requireKnown(askedArtifacts_, knownArtifacts_, "artifact");
}

} // namespace qddash
