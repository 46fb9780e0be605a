#pragma once

#include "dashboard/limits/Violation.hpp"
#include "dashboard/pairing/SubjectPairing.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace qddash {

// The ids of `nodes` in `graph`, as a stored run names them (none for
// noNode).
IdList nodeIds(const std::vector<NodeIndex>& nodes, const ModelGraph& graph);

// The stored run a gate compares with: its rows, paired with those of the
// run being checked by subject (SubjectPairing), and its debt, the
// violations of a maximum that its run recorded.
class Baseline {
public:
    // A row of the baseline, as pair() gives it.
    struct Row {
        std::size_t index = 0;
        ResultValue value;
        // Whether the baseline run recorded it as a violation of a maximum.
        bool violated = false;
    };

    // `given` are the uuids the baseline's model gave its artifacts.
    Baseline(BaselineRun run, GivenUuids given);

    const BaselineRun& getRun() const { return run_; }

    // A violation the baseline run recorded; all of them come before the
    // rows.
    void addViolation(BaselineViolation violation);
    // The baseline's next row.
    void addRow(const std::string& metric, const IdList& artifacts, const IdList& forIds, const ResultValue& value);

    // The baseline row of `subject` that the checked run's next row pairs
    // with; none when it has none of its own. A chain without one may still
    // pair in pairChains().
    std::optional<Row> pair(const RowSubject& subject);
    // For each chain that pair() left alone, the row it extends or that
    // extends it (SubjectPairing::pairChains()).
    std::vector<std::optional<Row>> pairChains(const std::vector<std::string>& chains);
    // A violated row of the baseline that a row of the checked run within
    // its limit paired with.
    void markFixed(const Row& row) { fixed_.push_back(row.index); }

    // The baseline's violations that are none now, in the baseline's
    // order: those whose subject is gone and those marked fixed.
    std::vector<BaselineViolation> takeFixed();
    // The metrics of which the baseline has rows.
    const std::set<std::string>& getMetrics() const { return metrics_; }

private:
    std::optional<Row> rowAt(std::optional<std::size_t> row) const;

    struct Kept {
        ResultValue value;
        bool violated;
    };

    BaselineRun run_;
    GivenUuids given_;
    SubjectPairing pairing_;
    std::vector<Kept> rows_;
    // The violations not yet matched with their rows, by subject; then
    // those matched, by row.
    std::unordered_map<std::string, std::vector<BaselineViolation>> unmatched_;
    std::unordered_map<std::size_t, BaselineViolation> violations_;
    std::vector<std::size_t> fixed_;
    std::set<std::string> metrics_;
};

} // namespace qddash
