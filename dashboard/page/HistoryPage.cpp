/*
 * Gathers the figures of a store's runs and writes them as one page. Each addRun() reduces a run's
 * rows to figures by metric, setLastDifference() keeps the changed rows, and finish() writes the
 * summary block and then the detail block, so it comes last. Metrics are numbered in the order
 * they are first seen; that number indexes the names and the figures alike and stands for the
 * metric in the detail rows.
 */
#include "dashboard/page/HistoryPage.hpp"

#include "dashboard/page/PageDocument.hpp"
#include "dashboard/page/PageJson.hpp"

#include <algorithm>

namespace qddash {

HistoryPage::HistoryPage(std::ostream& out, std::string title) : out_(out), title_(std::move(title))
{
}

void HistoryPage::addRun(const RunRecord& run, const std::vector<StoredResult>& results, std::size_t errors,
                         const std::vector<StoredViolation>& violations)
{
    // The index the run is about to get in `runs_`, which is also its key in the figures of each
    // metric.
    const std::size_t r = runs_.size();
    runs_.push_back(Run {run, results.size(), errors, violations.size()});
    // This run's counts by metric, for their percentile.
    std::map<std::size_t, std::vector<std::uint64_t>> counts;
    for (const StoredResult& result : results) {
        const std::size_t m = metricIndex(result.metric);
        // Taken after metricIndex(), which may grow `figures_` and move its elements. The lookup
        // creates the entry for this run.
        Figures& f = figures_[m][r];
        ++f.results;
        if (const auto* count = std::get_if<std::uint64_t>(&result.value)) {
            // Compares against the room left, since the sum itself could wrap: with 5 left below
            // UINT64_MAX, a count of 10 gives UINT64_MAX.
            f.total = *count > UINT64_MAX - f.total ? UINT64_MAX : f.total + *count;
            f.greatest = std::max(f.greatest, *count);
            counts[m].push_back(*count);
        } else {
            ++f.lists;
        }
    }
    // The nearest rank: the value at rank ceil(0.9 n), counted from 1.
    for (auto& [m, values] : counts) {
        // Integer form of the ceiling: 10 values give 99 / 10 = 9, 11 give 108 / 10 = 10, and 1
        // gives 18 / 10 = 1. A metric is in `counts` only with at least one value, so the rank is
        // never 0. One with lists alone keeps a percentile of 0.
        const std::size_t rank = (9 * values.size() + 9) / 10;
        const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank - 1);
        // Only the element at this rank has to be in its sorted place, so a full sort is not
        // needed; the reordering touches just the local copy.
        std::nth_element(values.begin(), at, values.end());
        figures_[m][r].percentile90 = *at;
    }
    for (const StoredViolation& v : violations) {
        // Where a metric has several such violations in the run, the limit of the last one stays.
        if (v.rule == LimitRule::Max) {
            figures_[metricIndex(v.metric)][r].limit = v.limit;
        }
    }
}

void HistoryPage::setLastDifference(std::int64_t from, std::int64_t to, const std::vector<RunChange>& changes)
{
    hasDifference_ = true;
    from_ = from;
    to_ = to;
    changes_ = changes;
    for (const RunChange& change : changes_) {
        // Called for its effect: a metric that no run added so far has gets its number here, so
        // that the summary lists it and writeDetail() finds it.
        metricIndex(change.metric);
    }
}

void HistoryPage::finish()
{
    PageDocument document(out_);
    document.beginSummary();
    writeSummary();
    document.beginDetail();
    writeDetail();
    document.end();
}

std::size_t HistoryPage::metricIndex(const std::string& metric)
{
    // emplace() leaves a known metric's number alone. A new one gets the current size, 0 for the
    // first and 1 for the second, and both vectors grow together so that the number fits each.
    const auto [at, added] = metricIndex_.emplace(metric, metrics_.size());
    if (added) {
        metrics_.push_back(metric);
        figures_.emplace_back();
    }
    return at->second;
}

void HistoryPage::writeSummary()
{
    out_ << "{\"kind\":\"history\",\"title\":" << pageJsonString(title_) << ",\n\"runs\":[";
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const Run& run = runs_[i];
        const RunInfo& info = run.record.info;
        out_ << (i == 0 ? "\n" : ",\n") << "{\"run\":" << run.record.id << ",\"time\":" << pageJsonString(info.time)
             << ",\"label\":" << pageJsonString(info.label) << ",\"model\":" << pageJsonString(info.model)
             << ",\"digest\":" << pageJsonString(info.digest) << ",\"results\":" << run.results
             << ",\"errors\":" << run.errors << ",\"violations\":" << run.violations
             << ",\"verdict\":{\"status\":" << run.record.status << ",\"failing\":" << run.record.failing
             << ",\"kept\":" << run.record.kept << "}}";
    }
    // Per metric, per run: [results, total, greatest, lists, 90th
    // percentile, and the limit where its violations tell it], or null.
    out_ << "],\n\"metrics\":[";
    for (std::size_t m = 0; m < metrics_.size(); ++m) {
        out_ << (m == 0 ? "\n" : ",\n") << "{\"name\":" << pageJsonString(metrics_[m]) << ",\"series\":[";
        // One entry for each run, null included, so that a position in the series is the run's
        // position in "runs".
        for (std::size_t r = 0; r < runs_.size(); ++r) {
            out_ << (r == 0 ? "" : ",");
            const auto at = figures_[m].find(r);
            if (at == figures_[m].end()) {
                out_ << "null";
                continue;
            }
            out_ << '[' << at->second.results << ',';
            // A saturated total is beyond what a JavaScript number holds exactly, so it goes out
            // as a string of digits.
            writePageCount(out_, at->second.total);
            out_ << ',';
            writePageCount(out_, at->second.greatest);
            out_ << ',' << at->second.lists << ',';
            writePageCount(out_, at->second.percentile90);
            // The limit is a sixth element that is left out when unknown, so an entry has five or
            // six.
            if (at->second.limit) {
                out_ << ',';
                writePageCount(out_, *at->second.limit);
            }
            out_ << ']';
        }
        out_ << "]}";
    }
    out_ << "],\n\"difference\":";
    if (!hasDifference_) {
        out_ << "null}";
        return;
    }
    std::size_t appeared = 0;
    std::size_t disappeared = 0;
    // A row without a value before has appeared, one without a value after has disappeared, and
    // the rest changed: of 10 rows, 3 without before and 2 without after leave 5. The subtraction
    // counts on no row lacking both.
    for (const RunChange& change : changes_) {
        appeared += change.before ? 0 : 1;
        disappeared += change.after ? 0 : 1;
    }
    out_ << "{\"from\":" << from_ << ",\"to\":" << to_ << ",\"changed\":" << changes_.size() - appeared - disappeared
         << ",\"appeared\":" << appeared << ",\"disappeared\":" << disappeared << "}}";
}

void HistoryPage::writeDetail()
{
    // The last difference's rows: [metric, artifacts, for, before, after,
    // delta as `diff` writes it or null, artifacts before or null].
    out_ << "{\"changes\":[";
    for (std::size_t i = 0; i < changes_.size(); ++i) {
        const RunChange& change = changes_[i];
        // The metric goes out as its index in the summary's "metrics", which has been written by
        // now; setLastDifference() made sure that the lookup succeeds.
        out_ << (i == 0 ? "\n[" : ",\n[") << metricIndex_.at(change.metric) << ',';
        writeIds(change.artifacts);
        out_ << ',';
        writeIds(change.forIds);
        out_ << ',';
        if (change.before) {
            writePageValue(out_, *change.before);
        } else {
            out_ << "null";
        }
        out_ << ',';
        if (change.after) {
            writePageValue(out_, *change.after);
        } else {
            out_ << "null";
        }
        const std::optional<std::string> delta = deltaText(change.before, change.after);
        out_ << ',' << (delta ? pageJsonString(*delta) : std::string("null")) << ',';
        if (change.artifactsBefore) {
            writeIds(*change.artifactsBefore);
        } else {
            out_ << "null";
        }
        out_ << ']';
    }
    out_ << "]}";
}

void HistoryPage::writeIds(const IdList& ids)
{
    out_ << '[';
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // An absent id is written as null rather than skipped, so the others keep their positions.
        out_ << (i == 0 ? "" : ",") << (ids[i] ? pageJsonString(*ids[i]) : std::string("null"));
    }
    out_ << ']';
}

} // namespace qddash
