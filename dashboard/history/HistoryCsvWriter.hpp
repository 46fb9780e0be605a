#pragma once

#include "dashboard/history/HistoryWriter.hpp"

namespace qddash {

// One table under a header line. History: a line per value,
// run,time,label,metric,value,artifacts,for. Diff: a line per change,
// metric,artifacts,for,before,after, a value empty where its row is absent.
// Id lists as idListText() writes them.
class HistoryCsvWriter : public HistoryWriter {
public:
    using HistoryWriter::HistoryWriter;

    void writeHistory(const std::vector<RunRecord>& runs, const std::vector<HistoryValue>& values) override;
    void writeDiff(const RunRecord& from, const RunRecord& to, const RunDifference& difference) override;
};

} // namespace qddash
