#pragma once

#include "dashboard/rows/MetricHandle.hpp"
#include "dashboard/run/FedCounts.hpp"
#include "dashboard/sink/RowBuffer.hpp"

#include "host/metric/AggregationMetric.hpp"
#include "host/metric/Algorithm.hpp"
#include "host/metric/GraphMetric.hpp"
#include "host/metric/SimpleMetric.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qddash {

// An algorithm as the family it is run as; none for one of no family.
using MetricFamily
    = std::variant<std::monostate, metric::GraphMetric*, metric::AggregationMetric*, metric::SimpleMetric*>;

MetricFamily familyOf(metric::Algorithm& algorithm);

// One metric's run on a part of its artifacts (all of a graph metric's
// query), with the rows it gave until they are passed on in their turn.
struct MetricTask {
    explicit MetricTask(const MetricHandle& handle) : metric(&handle), rows(std::make_unique<RowBuffer>(handle)) { }

    const MetricHandle* metric;
    // The metric was asked for by name (see answeredTargets).
    bool named = false;
    // The task's own algorithm (the factory makes the same one for an
    // identifier each time), seen as its family; none where the run could
    // not be set up, its error then among the rows.
    std::unique_ptr<metric::Algorithm> algorithm;
    MetricFamily family;
    // The wrapper's side of the algorithm, or null.
    const metric::tl::TELVARImplementedAlgorithmMixin* wrapper = nullptr;
    // Artifact indices, for the per-artifact families; an artifact's index is its node.
    std::vector<std::size_t> targets;
    // Where an aggregation finds the counts that feed it, or null.
    std::shared_ptr<FedCounts> fedIn;
    // Where a feeding metric's run leaves its counts, or null.
    std::shared_ptr<FedCounts> feedsOut;
    std::unique_ptr<RowBuffer> rows;

    // A graph metric's rows are all its results at once; such tasks take turns.
    bool isGraph() const { return std::holds_alternative<metric::GraphMetric*>(family); }
};

} // namespace qddash
