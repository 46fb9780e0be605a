#pragma once

#include "dashboard/history/HistoryWriter.hpp"

namespace qddash {

// Aligned columns. History: the runs (run, time, label, the digest's first
// twelve digits, model), then the values (run, metric, value, for,
// artifacts). Diff: a heading naming both runs, then metric, before, after,
// for, artifacts, "-" for a value whose row is absent.
class HistoryTableWriter : public HistoryWriter {
public:
    using HistoryWriter::HistoryWriter;

    void writeHistory(const std::vector<RunRecord>& runs, const std::vector<HistoryValue>& values) override;
    void writeDiff(const RunRecord& from, const RunRecord& to, const RunDifference& difference) override;

private:
    // Writes `rows` (the first the heading) in columns as wide as their
    // widest cell, those flagged in `right` aligned to the right.
    void writeColumns(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& right);
};

} // namespace qddash
