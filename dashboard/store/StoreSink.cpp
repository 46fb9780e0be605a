/*
 * Turns report rows into stored rows, replacing node indices by the graph's artifact ids, and
 * hands each to the store as it arrives. The store and the graph are held by reference, so both
 * must outlive the sink. Nothing here begins or commits a run, so that has to happen around these
 * calls.
 */
#include "dashboard/store/StoreSink.hpp"

#include "dashboard/limits/Baseline.hpp"

namespace qddash {

StoreSink::StoreSink(RunStore& store, const ModelGraph& graph) : store_(store), graph_(graph)
{
}

void StoreSink::addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                          const std::vector<NodeIndex>& forArtifacts)
{
    // One row reused, so that its lists keep their room from row to row.
    row_.metric = metric.getID();
    row_.artifacts = nodeIds(artifacts, graph_);
    row_.forIds = nodeIds(forArtifacts, graph_);
    row_.value = value;
    // Every field was set anew above, so nothing of the previous row remains.
    store_.addResult(row_);
}

void StoreSink::addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                         const std::string& message)
{
    store_.addError(StoredError {metric.getID(), nodeIds(forArtifacts, graph_), message});
}

void StoreSink::addGivenUuids()
{
    const std::vector<alm::Artifact>& artifacts = graph_.getArtifacts();
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        const std::string& id = graph_.getArtifactId(i);
        const alm::Uuid& uuid = artifacts[i]->getUUID();
        // A uuid derived from the id can be computed again, so only a differing one is stored.
        if (uuid != alm::Uuid::fromName(id)) {
            store_.addGivenUuid(GivenUuid {id, uuid});
        }
    }
}

void StoreSink::addViolations(const std::vector<Violation>& violations)
{
    for (const Violation& v : violations) {
        store_.addViolation(StoredViolation {v.metric, nodeIds(v.artifacts, graph_), nodeIds(v.forArtifacts, graph_),
                                             v.value, v.limit, v.violationClass, v.rule});
    }
}

} // namespace qddash
