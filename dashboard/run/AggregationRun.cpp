/*
 * Feeds an aggregation one target at a time: it takes the feeding metric's count from the earlier
 * run or computes it here, then hands it to aggregate() as the child result. A failure on either
 * side becomes an error row for that target alone, and the loop goes on with the next.
 */
#include "dashboard/run/AggregationRun.hpp"

#include "dashboard/catalog/MetricCatalog.hpp"
#include "dashboard/run/ResultRows.hpp"

#include "host/metric/SimpleMetric.hpp"
#include "host/metric/data/ResultFactory.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qddash {

void AggregationRun::run(const MetricTask& task, metric::AggregationMetric& aggregation, ReportSink& sink) const
{
    const MetricHandle& metric = *task.metric;
    const std::u16string feederID = wideMetricID(task.metric->getTraits().fedBy);
    const auto results = std::make_shared<metric::data::InMemoryResultFactory>();
    const FedCounts* counted = task.fedIn.get();
    if (counted != nullptr) {
        // Blocks until the feeding run of this slice is over; counts and errors may be read only
        // after that. If the run stored an exception instead, it is rethrown here and leaves run()
        // before any row is made.
        counted->ready.get();
    }
    const std::string failed = "its " + std::string(task.metric->getTraits().fedByWhat) + " failed: ";
    std::unique_ptr<metric::Algorithm> feeder;
    for (std::size_t i = 0; i < task.targets.size(); ++i) {
        const std::vector<alm::Artifact> artifacts {graph_.getArtifacts()[task.targets[i]]};
        const std::vector<NodeIndex> forArtifacts {static_cast<NodeIndex>(task.targets[i])};
        metric::data::Result child;
        // Counts and errors go by position in the slice, not by node: with targets {7, 9}, the
        // count for node 9 is counts[1]. Both runs must therefore slice the artifacts alike.
        if (counted != nullptr && counted->counts[i]) {
            child = results->createResult(feederID, artifacts, metric::data::ValueType::Uint64);
            metric::data::setValue(child, *counted->counts[i]);
        } else if (counted != nullptr && counted->errors.count(i) != 0) {
            sink.addError(metric, forArtifacts, failed + counted->errors.at(i));
            continue;
        } else {
            try {
                // Made for the first target that needs it and kept for the later ones. Where
                // making it throws, the pointer stays empty and the next such target tries again.
                if (!feeder) {
                    feeder = factory_.createAlgorithm(feederID);
                }
                auto* simple = dynamic_cast<metric::SimpleMetric*>(feeder.get());
                if (simple == nullptr) {
                    throw std::runtime_error("the factory gave no simple metric for the "
                                             + std::string(task.metric->getTraits().fedByWhat));
                }
                child = simple->algorithm(results, artifacts);
            } catch (...) {
                sink.addError(metric, forArtifacts, failed + currentErrorText());
                continue;
            }
        }
        metric::data::Result made;
        try {
            made = aggregation.aggregate(results, artifacts, {child});
        } catch (...) {
            sink.addError(metric, forArtifacts, currentErrorText());
            continue;
        }
        addResultRow(graph_, metric, made, forArtifacts, sink);
    }
}

} // namespace qddash
