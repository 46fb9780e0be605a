/*
 * Stores the baseline's values next to their subject keys and looks them up for the checked run.
 */
#include "dashboard/limits/Baseline.hpp"

namespace qddash {

IdList nodeIds(const std::vector<NodeIndex>& nodes, const ModelGraph& graph)
{
    IdList ids;
    ids.reserve(nodes.size());
    for (const NodeIndex node : nodes) {
        const std::string* id = graph.getNodeId(node);
        ids.push_back(id != nullptr ? std::optional<std::string>(*id) : std::nullopt);
    }
    return ids;
}

void Baseline::addRow(const std::string& metric, const IdList& artifacts, const IdList& forIds,
                      const ResultValue& value)
{
    // Both lists grow together, so that the row number the pairing returns is also the index into
    // `values_`.
    pairing_.addEarlier(subjectKey(metric, artifacts, forIds));
    values_.push_back(value);
}

std::optional<ResultValue> Baseline::pair(const std::string& metric, const IdList& artifacts, const IdList& forIds)
{
    // Key parts must be given in the same form as in addRow(), or equal subjects would not meet.
    const std::optional<std::size_t> row = pairing_.pairLater(subjectKey(metric, artifacts, forIds));
    return row ? std::optional<ResultValue>(values_[*row]) : std::nullopt;
}

} // namespace qddash
