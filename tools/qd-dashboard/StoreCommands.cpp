#include "tools/qd-dashboard/StoreCommands.hpp"

#include "tools/qd-dashboard/ExitStatus.hpp"

#include "dashboard/history/HistoryFilter.hpp"
#include "dashboard/history/HistoryWriter.hpp"
#include "dashboard/page/StoreHistory.hpp"
#include "dashboard/store/RunDiff.hpp"
#include "dashboard/store/RunStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace qdcli {
namespace {

// The run `id` of `runs`; throws Stop naming the runs there are.
const qddash::RunRecord& findRun(const std::vector<qddash::RunRecord>& runs, std::int64_t id, const std::string& store)
{
    const auto found
        = std::find_if(runs.begin(), runs.end(), [id](const qddash::RunRecord& run) { return run.id == id; });
    if (found == runs.end()) {
        throw Stop(fmt::format("{}: no run {} (the store holds {})", store, id,
                               runs.empty() ? std::string("no runs")
                                            : fmt::format("runs {} to {}", runs.front().id, runs.back().id)));
    }
    return *found;
}

} // namespace

int showHistory(const StoreOptions& options, qddash::OutputFile& out)
{
    const std::unique_ptr<qddash::RunStore> store = qddash::openRunStore(options.store, qddash::StoreAccess::mustExist);
    const qddash::HistoryFilter filter(options.metrics, options.artifacts);
    const std::vector<qddash::RunRecord> runs = store->getRuns();
    std::vector<qddash::HistoryValue> values;
    for (const qddash::RunRecord& run : runs) {
        for (qddash::StoredResult& result : store->getResults(run.id)) {
            if (filter.keeps(result)) {
                values.push_back(qddash::HistoryValue {run.id, std::move(result)});
            }
        }
    }
    qddash::makeHistoryWriter(options.format, out.stream())->writeHistory(runs, values);
    out.commit();
    return exitOk;
}

int showDiff(const StoreOptions& options, qddash::OutputFile& out)
{
    if (options.runs.size() == 1) {
        throw Stop("diff takes two runs (RUN_A RUN_B) or none for the last two");
    }
    const std::unique_ptr<qddash::RunStore> store = qddash::openRunStore(options.store, qddash::StoreAccess::mustExist);
    const std::vector<qddash::RunRecord> runs = store->getRuns();
    if (options.runs.empty() && runs.size() < 2) {
        throw Stop(fmt::format("{}: diff needs two runs and the store holds {}", store->getName(), runs.size()));
    }
    const qddash::RunRecord& from
        = options.runs.empty() ? runs[runs.size() - 2] : findRun(runs, options.runs[0], store->getName());
    const qddash::RunRecord& to = options.runs.empty() ? runs.back() : findRun(runs, options.runs[1], store->getName());
    const std::vector<qddash::RunChange> changes
        = qddash::diffResults(store->getResults(from.id), store->getResults(to.id));
    qddash::makeHistoryWriter(options.format, out.stream())->writeDiff(from, to, changes);
    out.commit();
    return exitOk;
}

int writeReport(const ReportOptions& options)
{
    const std::unique_ptr<qddash::OutputFile> page = qddash::OutputFile::open(options.html);
    const std::unique_ptr<qddash::RunStore> store = qddash::openRunStore(options.store, qddash::StoreAccess::mustExist);
    try {
        qddash::writeStoreHistoryPage(*store, options.labels, page->stream());
    } catch (const std::invalid_argument& e) {
        throw Stop(e.what());
    }
    page->commit();
    return exitOk;
}

} // namespace qdcli
