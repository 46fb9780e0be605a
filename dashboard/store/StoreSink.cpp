#include "dashboard/store/StoreSink.hpp"

namespace qddash {

StoreSink::StoreSink(RunStore& store, const ModelGraph& graph) : store_(store), graph_(graph)
{
}

IdList StoreSink::idsOf(const std::vector<NodeIndex>& nodes) const
{
    IdList ids;
    ids.reserve(nodes.size());
    for (const NodeIndex node : nodes) {
        const std::string* id = graph_.getNodeId(node);
        ids.push_back(id != nullptr ? std::optional<std::string>(*id) : std::nullopt);
    }
    return ids;
}

void StoreSink::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                          const std::vector<NodeIndex>& forArtifacts)
{
    // One row reused, so that its lists keep their room from row to row.
    row_.metric = metric;
    row_.artifacts = idsOf(artifacts);
    row_.forIds = idsOf(forArtifacts);
    row_.value = value;
    store_.addResult(row_);
}

void StoreSink::addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                         const std::string& message)
{
    store_.addError(StoredError {metric, idsOf(forArtifacts), message});
}

void StoreSink::addViolations(const std::vector<Violation>& violations)
{
    for (const Violation& v : violations) {
        store_.addViolation(StoredViolation {v.metric, idsOf(v.artifacts), idsOf(v.forArtifacts), v.value, v.limit,
                                             v.violationClass, v.rule});
    }
}

} // namespace qddash
