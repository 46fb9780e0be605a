#pragma once

#include "dashboard/store/RunDiff.hpp"
#include "dashboard/store/StoredRun.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qddash {

// The dashboard page of a store's history: the runs with their verdicts (as
// the store keeps them), per metric its values over them (how many results,
// their total, greatest value and 90th percentile in each run, and the
// maximum its violations there broke) and the last difference, the rows
// that changed between the last two runs. Only the runs' figures are kept;
// finish() writes the page.
class HistoryPage {
public:
    // `title` names the store on the page.
    HistoryPage(std::ostream& out, std::string title);

    // One run with its rows; runs come oldest first.
    void addRun(const RunRecord& run, const std::vector<StoredResult>& results, std::size_t errors,
                const std::vector<StoredViolation>& violations);
    // The rows that changed from run `from` to run `to`.
    void setLastDifference(std::int64_t from, std::int64_t to, const std::vector<RunChange>& changes);
    void finish();

private:
    // One metric's results in one run.
    struct Figures {
        std::size_t results = 0;
        // Saturates rather than wrapping.
        std::uint64_t total = 0;
        std::uint64_t greatest = 0;
        // The least value that 90 percent of the counts do not exceed.
        std::uint64_t percentile90 = 0;
        // Results whose value is a list: in the count, not the total.
        std::size_t lists = 0;
        // The maximum that the run's violations broke: a run keeps its
        // limits only in its violations.
        std::optional<std::uint64_t> limit;
    };
    struct Run {
        RunRecord record;
        std::size_t results = 0;
        std::size_t errors = 0;
        std::size_t violations = 0;
    };

    std::size_t metricIndex(const std::string& metric);
    void writeSummary();
    void writeDetail();
    void writeIds(const IdList& ids);

    std::ostream& out_;
    std::string title_;
    std::vector<Run> runs_;
    std::map<std::string, std::size_t> metricIndex_;
    std::vector<std::string> metrics_;
    // By metric, then by run (absent where the run has no result of it).
    std::vector<std::map<std::size_t, Figures>> figures_;
    bool hasDifference_ = false;
    std::int64_t from_ = 0;
    std::int64_t to_ = 0;
    std::vector<RunChange> changes_;
};

} // namespace qddash
