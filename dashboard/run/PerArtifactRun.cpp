/*
 * Runs a simple metric on one target at a time and turns each outcome into a row in the sink. An
 * error costs only its own target: it becomes an error row and the loop goes on. If the task feeds
 * an aggregation, counts and errors are also kept in feedsOut.
 */
#include "dashboard/run/PerArtifactRun.hpp"

#include "dashboard/run/ResultRows.hpp"

#include "host/metric/data/ResultFactory.hpp"

#include <string>
#include <vector>

namespace qddash {

void PerArtifactRun::run(const MetricTask& task, metric::SimpleMetric& simple, ReportSink& sink) const
{
    const MetricHandle& metric = *task.metric;
    const auto results = std::make_shared<metric::data::InMemoryResultFactory>();
    FedCounts* counts = task.feedsOut.get();
    for (std::size_t i = 0; i < task.targets.size(); ++i) {
        const std::vector<alm::Artifact> artifacts {graph_.getArtifacts()[task.targets[i]]};
        const std::vector<NodeIndex> forArtifacts {static_cast<NodeIndex>(task.targets[i])};
        metric::data::Result made;
        try {
            made = simple.algorithm(results, artifacts);
        } catch (...) {
            const std::string error = currentErrorText();
            sink.addError(metric, forArtifacts, error);
            // Keyed by the position in `targets`, not by the artifact's node index; the counts
            // below use the same key.
            if (counts != nullptr) {
                counts->errors.emplace(i, error);
            }
            continue;
        }
        addResultRow(graph_, metric, made, forArtifacts, sink);
        // A result of another type still gets its row but leaves its count entry untouched.
        if (counts != nullptr && made->getValue()->getType() == metric::data::ValueType::Uint64) {
            counts->counts[i] = metric::data::getValue<std::uint64_t>(made);
        }
    }
}

} // namespace qddash
