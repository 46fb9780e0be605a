/*
 * Holds the rows and recorded violations of an earlier run and gives the checked run's rows their
 * partners. addViolation() files violations by subject, addRow() claims them for their rows,
 * pair() and then pairChains() find partners, and takeFixed() finally reports the violations that
 * are gone. A row's position in rows_ is its number in pairing_, violations_ and fixed_ as well.
 */
#include "dashboard/limits/Baseline.hpp"

#include <algorithm>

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

Baseline::Baseline(BaselineRun run, GivenUuids given) : run_(std::move(run)), given_(std::move(given))
{
}

void Baseline::addViolation(BaselineViolation violation)
{
    violation.subject = subjectOf(violation.metric, violation.artifacts, violation.forIds, given_).key;
    const std::string key = violation.subject;
    unmatched_[key].push_back(std::move(violation));
}

void Baseline::addRow(const std::string& metric, const IdList& artifacts, const IdList& forIds,
                      const ResultValue& value)
{
    const RowSubject subject = subjectOf(metric, artifacts, forIds, given_);
    Kept added {value, false};
    // A violation is the copy of its row: the first row of its subject
    // with its value, in order.
    const auto found = unmatched_.find(subject.key);
    if (found != unmatched_.end()) {
        std::vector<BaselineViolation>& waiting = found->second;
        const auto match = std::find_if(waiting.begin(), waiting.end(), [&](const BaselineViolation& v) {
            return v.baseline == value && v.artifacts == artifacts && v.forIds == forIds;
        });
        // A claimed violation leaves the waiting list, so it marks one row only: of two equal rows
        // with one recorded violation, the first is marked and the second is not.
        if (match != waiting.end()) {
            added.violated = true;
            violations_.emplace(rows_.size(), std::move(*match));
            waiting.erase(match);
        }
    }
    // Must run once for each push into rows_, in the same order; otherwise the indices that
    // pairing returns would point at other rows.
    pairing_.addEarlier(subject);
    rows_.push_back(std::move(added));
    metrics_.insert(metric);
}

std::optional<Baseline::Row> Baseline::rowAt(std::optional<std::size_t> row) const
{
    if (!row) {
        return std::nullopt;
    }
    return Row {*row, rows_[*row].value, rows_[*row].violated};
}

std::optional<Baseline::Row> Baseline::pair(const RowSubject& subject)
{
    return rowAt(pairing_.pairLater(subject));
}

std::vector<std::optional<Baseline::Row>> Baseline::pairChains(const std::vector<std::string>& chains)
{
    std::vector<std::optional<Row>> rows;
    for (const std::optional<std::size_t> row : pairing_.pairChains(chains)) {
        rows.push_back(rowAt(row));
    }
    return rows;
}

std::vector<BaselineViolation> Baseline::takeFixed()
{
    // Rows marked fixed had a partner, so the loop over unpaired rows does not add them again.
    std::vector<std::size_t> rows = fixed_;
    for (const auto& [row, violation] : violations_) {
        if (!pairing_.isPaired(row)) {
            rows.push_back(row);
        }
    }
    // violations_ is unordered; sorting the row numbers restores the baseline's order.
    std::sort(rows.begin(), rows.end());
    std::vector<BaselineViolation> fixed;
    for (const std::size_t row : rows) {
        // Moves the violations out, so the method is good for one call, after all pairing and
        // marking.
        fixed.push_back(std::move(violations_.at(row)));
    }
    return fixed;
}

} // namespace qddash
