#pragma once

#include "dashboard/store/RunDiff.hpp"
#include "dashboard/store/StoredRun.hpp"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qddash {

// One stored result and the run it belongs to.
struct HistoryValue {
    std::int64_t run = 0;
    StoredResult result;
};

// Writes what the store holds in one output format: the runs and their
// values (history), or the rows that changed between two runs (diff).
class HistoryWriter {
public:
    explicit HistoryWriter(std::ostream& out);
    virtual ~HistoryWriter();

    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // `runs` oldest first; `values` in the runs' order, each run's in the
    // order it produced them.
    virtual void writeHistory(const std::vector<RunRecord>& runs, const std::vector<HistoryValue>& values) = 0;
    virtual void writeDiff(const RunRecord& from, const RunRecord& to, const RunDifference& difference) = 0;

    // "1 changed, 2 added, 0 removed, 50 unchanged", as the table ends and
    // CSV's note on standard error says it.
    static std::string summaryText(const DiffSummary& summary);

protected:
    // `ids` as the text formats write an id list (idListText()).
    static std::string idsText(const IdList& ids);

    std::ostream& out_;
};

// The writer of `format`: "table", "json" or "csv"; throws
// std::invalid_argument for another.
std::unique_ptr<HistoryWriter> makeHistoryWriter(const std::string& format, std::ostream& out);

} // namespace qddash
