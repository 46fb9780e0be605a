/*
 * Carries out the commands that work on stored runs: showing their values, comparing two of them,
 * removing some and writing a page of them. Each command checks its options where it has a rule
 * for them, opens the store with the access it needs, gathers what it will show and commits its
 * output last. The commands share no state. Failures leave as exceptions, so a returned status is
 * always Ok and an output whose commit was not reached was not finished. The commands that only
 * read refuse a store without runs, while pruning accepts one.
 */
#include "tools/qd-dashboard/StoreCommands.hpp"

#include "dashboard/history/HistoryFilter.hpp"
#include "dashboard/history/HistoryWriter.hpp"
#include "dashboard/output/DistinctOutputs.hpp"
#include "dashboard/output/SignalCleanup.hpp"
#include "dashboard/page/StoreHistory.hpp"
#include "dashboard/status/DashboardError.hpp"
#include "dashboard/store/RunDiff.hpp"
#include "dashboard/store/RunName.hpp"
#include "dashboard/store/RunStore.hpp"
#include "dashboard/store/StoreTarget.hpp"

#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace qdcli {
namespace {

// The runs of `store`; throws a store error when it holds none, which none of the
// reading commands can show.
std::vector<qddash::RunRecord> storedRuns(qddash::RunStore& store)
{
    std::vector<qddash::RunRecord> runs = store.getRuns();
    if (runs.empty()) {
        throw qddash::DashboardError(qddash::ErrorCategory::Store,
                                     store.getName() + ": the store holds no runs (a run with --store records one)");
    }
    return runs;
}

} // namespace

qddash::ExitStatus showHistory(const StoreOptions& options, qddash::OutputFile& out)
{
    const std::unique_ptr<qddash::RunStore> store = qddash::openRunStore(options.store, qddash::StoreAccess::ReadOnly);
    qddash::HistoryFilter filter(options.metrics, options.artifacts);
    const std::vector<qddash::RunRecord> all = storedRuns(*store);
    // The index of the first run shown: with 10 runs and a last of 3 it is 7, so runs 7 to 9 are
    // shown. No count, or one not below the number of runs, gives 0 and shows them all.
    const std::size_t from = options.last && *options.last < all.size() ? all.size() - *options.last : 0;
    const std::vector<qddash::RunRecord> runs(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    std::vector<qddash::HistoryValue> values;
    for (const qddash::RunRecord& run : runs) {
        store->forEachResult(run.id, [&](const qddash::StoredResult& result) {
            // Noted before the test, so the filter sees the results it drops as well as those it
            // keeps.
            filter.note(result);
            if (filter.keeps(result)) {
                values.push_back(qddash::HistoryValue {run.id, result});
            }
        });
    }
    // What was asked for and not in the runs shown may be in the older ones,
    // each read once.
    if (!filter.foundAll()) {
        // These results are only noted, not added to the values, so an older run can satisfy a
        // requested name without being printed. When every run is shown, `from` is 0 and this loop
        // does nothing.
        for (std::size_t i = 0; i < from; ++i) {
            store->forEachResult(all[i].id, [&](const qddash::StoredResult& result) { filter.note(result); });
        }
        filter.requireFound();
    }
    qddash::makeHistoryWriter(options.format, out.stream())->writeHistory(runs, values);
    out.commit();
    return qddash::ExitStatus::Ok;
}

qddash::ExitStatus showDiff(const StoreOptions& options, qddash::OutputFile& out)
{
    // Past this check a list that is not empty has at least two names, which the use of
    // `options.runs[1]` below relies on.
    if (options.runs.size() == 1) {
        throw qddash::DashboardError(qddash::ErrorCategory::Usage,
                                     "diff takes two runs (RUN_A RUN_B) or none for the last two");
    }
    const std::unique_ptr<qddash::RunStore> store = qddash::openRunStore(options.store, qddash::StoreAccess::ReadOnly);
    const std::vector<qddash::RunRecord> runs = storedRuns(*store);
    if (options.runs.empty() && runs.size() < 2) {
        throw qddash::DashboardError(
            qddash::ErrorCategory::Store,
            fmt::format("{}: diff needs two runs and the store holds {}", store->getName(), runs.size()));
    }
    const qddash::RunRecord& from
        = qddash::findRun(runs, options.runs.empty() ? "last~1" : options.runs[0], store->getName());
    const qddash::RunRecord& to
        = qddash::findRun(runs, options.runs.empty() ? "last" : options.runs[1], store->getName());
    const qddash::RunDifference difference
        = qddash::diffResults(store->getResults(from.id), store->getResults(to.id), store->getGivenUuids(from.id),
                              store->getGivenUuids(to.id));
    qddash::makeHistoryWriter(options.format, out.stream())->writeDiff(from, to, difference);
    out.commit();
    // CSV is rows alone; its summary goes beside it.
    if (options.format == "csv") {
        // Standard error keeps the summary out of the rows, and coming after the commit it is not
        // printed when the output fails.
        std::cerr << "qd-dashboard: " << qddash::HistoryWriter::summaryText(difference.summary) << "\n";
    }
    return qddash::ExitStatus::Ok;
}

qddash::ExitStatus pruneRuns(const PruneOptions& options, qddash::OutputFile& out)
{
    // The two sides are equal when both ways are given (true, true) or neither is (false, false),
    // and both cases are refused.
    if (options.keepLast.has_value() == !options.runs.empty()) {
        throw qddash::DashboardError(qddash::ErrorCategory::Usage,
                                     "prune takes either --keep-last N or the runs to remove (RUN...)");
    }
    const std::unique_ptr<qddash::RunStore> store
        = qddash::openRunStore(options.store, qddash::StoreAccess::MustExistToWrite);
    const std::vector<qddash::RunRecord> runs = store->getRuns();
    // A set, so a run named twice, say by its number and as last, is removed once.
    std::set<std::int64_t> ids;
    if (options.keepLast) {
        // Adding on the left avoids an unsigned subtraction that would wrap when N exceeds the
        // number of runs. With 5 runs and N of 2, indexes 0 to 2 go; with N of 7 none do, and with
        // N of 0 all do.
        for (std::size_t i = 0; i + *options.keepLast < runs.size(); ++i) {
            ids.insert(runs[i].id);
        }
    }
    // Every name is found before anything is removed.
    for (const std::string& name : options.runs) {
        ids.insert(qddash::findRun(runs, name, store->getName()).id);
    }
    // The report is out before the removal commits, and from its first
    // write to the commit the ending signals wait and a closed standard
    // output fails the write (rolling the removal back) rather than ending
    // the program: what is removed is what was reported.
    std::optional<qddash::HeldSignals> held;
    store->pruneRuns({ids.begin(), ids.end()}, [&](const qddash::PruneCount& count) {
        // Filled only once the counts are known, but declared outside the callback, so the hold
        // outlasts it and ends when this function returns.
        held.emplace();
        out.stream() << fmt::format("removed {} run(s) and {} row(s) from {}; {} run(s) left\n", count.runs, count.rows,
                                    store->getName(), runs.size() - count.runs);
        out.commit();
    });
    return qddash::ExitStatus::Ok;
}

qddash::ExitStatus writeReport(const ReportOptions& options)
{
    std::vector<qddash::NamedFile> inputs;
    // A PostgreSQL URI names no file that the page could overwrite, so only a file store is
    // compared.
    if (!qddash::isPostgresUri(options.store)) {
        inputs.push_back({fmt::format("--store \"{}\"", options.store), options.store});
    }
    qddash::requireDistinctOutputs({{fmt::format("--html \"{}\"", options.html), options.html}}, inputs);
    const std::unique_ptr<qddash::OutputFile> page = qddash::OutputFile::open(options.html);
    const std::unique_ptr<qddash::RunStore> store = qddash::openRunStore(options.store, qddash::StoreAccess::ReadOnly);
    // Called only for its exception: a store without runs ends the command before the page is
    // written or committed.
    storedRuns(*store);
    qddash::writeStoreHistoryPage(*store, options.labels, page->stream());
    page->commit();
    return qddash::ExitStatus::Ok;
}

} // namespace qdcli
