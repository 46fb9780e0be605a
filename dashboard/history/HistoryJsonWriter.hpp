#pragma once

#include "dashboard/history/HistoryWriter.hpp"

namespace qddash {

// History: {"runs": [{"run", "time", "label", "model", "digest"}], "values":
// [{"run", "metric", "artifacts", "for", "value"}]}. Diff: {"from", "to",
// "changes": [{"metric", "artifacts", "for", "before", "after"}]}, a value
// null where its row is absent. One object a line inside the lists.
class HistoryJsonWriter : public HistoryWriter {
public:
    using HistoryWriter::HistoryWriter;

    void writeHistory(const std::vector<RunRecord>& runs, const std::vector<HistoryValue>& values) override;
    void writeDiff(const RunRecord& from, const RunRecord& to, const RunDifference& difference) override;

private:
    template <typename Row, typename Write>
    void writeList(const char* name, const std::vector<Row>& rows, const Write& write, bool last);
};

} // namespace qddash
