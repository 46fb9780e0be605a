/*
 * Selects the runs of a store by label, feeds each with its results, error count and violations to
 * a history page, and adds the difference between the last two selected. Rows are read run by run,
 * so no more than a few runs' results are held here at once.
 */
#include "dashboard/page/StoreHistory.hpp"

#include "dashboard/page/HistoryPage.hpp"
#include "dashboard/status/DashboardError.hpp"
#include "dashboard/store/RunDiff.hpp"

#include <algorithm>
#include <stdexcept>

namespace qddash {

void writeStoreHistoryPage(RunStore& store, const std::vector<std::string>& labels, std::ostream& out)
{
    std::vector<RunRecord> runs = store.getRuns();
    // Every label is checked before the page is begun, so an unknown one throws before this
    // function writes anything.
    for (const std::string& label : labels) {
        if (std::none_of(runs.begin(), runs.end(), [&](const RunRecord& r) { return r.info.label == label; })) {
            throw DashboardError(ErrorCategory::Usage, store.getName() + ": no run has the label \"" + label + "\"");
        }
    }
    // No labels means all runs; without this test the filter would remove every one.
    if (!labels.empty()) {
        runs.erase(std::remove_if(runs.begin(), runs.end(),
                                  [&](const RunRecord& r) {
                                      return std::find(labels.begin(), labels.end(), r.info.label) == labels.end();
                                  }),
                   runs.end());
    }

    HistoryPage page(out, store.getName());
    // Each run's rows are read once; only the last two are kept, for the
    // difference.
    std::vector<StoredResult> before;
    std::vector<StoredResult> last;
    for (const RunRecord& run : runs) {
        std::vector<StoredResult> results = store.getResults(run.id);
        page.addRun(run, results, store.getErrors(run.id).size(), store.getViolations(run.id));
        // The order matters: for runs 1, 2, 3 the loop ends with before holding 2 and last holding
        // 3.
        before = std::move(last);
        last = std::move(results);
    }
    // A single run, or none, has nothing to compare, and the page gets no difference.
    if (runs.size() >= 2) {
        const std::int64_t from = runs[runs.size() - 2].id;
        page.setLastDifference(
            from, runs.back().id,
            diffResults(before, last, store.getGivenUuids(from), store.getGivenUuids(runs.back().id)).changes);
    }
    page.finish();
}

} // namespace qddash
