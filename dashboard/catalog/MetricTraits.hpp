#pragma once

#include "dashboard/catalog/MetricCatalog.hpp"

#include <string_view>

namespace qddash {

// What the dashboard knows of a metric beyond what its algorithm's family
// says: how much of the query a graph metric measures, which metric's
// results an aggregation combines, whether the picture and the page take its
// results. A metric the table does not list has the default traits.
struct MetricTraits {
    std::string_view id;
    // A graph metric that measures at the query's first root alone: it runs
    // once for each root, on the part of the query below it.
    bool eachRoot = false;
    // The metric whose Uint64 results, one for each artifact, this
    // aggregation combines; empty for none.
    std::string_view fedBy;
    // What that metric's result is, as an error of this one names it.
    std::string_view fedByWhat;
    // Its results draw the hierarchy picture (and the page's layers).
    bool drawsPicture = false;
};

// The metrics with traits of their own, each once.
inline constexpr MetricTraits metricTraits[] = {
    {metricid::layerDepth, true, {}, {}, true},
    {metricid::layerBreadth, false, {}, {}, true},
    {metricid::cyclomaticComplexity, false, metricid::telvarDecisions, "decision count", false},
};

// The traits of `id`: its row of metricTraits, or the default traits (with
// an empty id) for a metric the table does not list.
const MetricTraits& traitsOf(std::string_view id);

// Whether some metric's fedBy is `id`.
bool feedsAnAggregation(std::string_view id);

} // namespace qddash
