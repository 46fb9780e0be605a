/*
 * Lays out a history or a diff as plain text tables. Each method first collects all its cells as
 * strings, heading row included, and then passes them to writeColumns(), since a column's width is
 * known only once its last row is. Texts from the store go through cellText() or the shared report
 * helpers on the way, so that widths are measured on the escaped form that is printed.
 */
#include "dashboard/history/HistoryTableWriter.hpp"

#include "dashboard/report/ReportText.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace qddash {

namespace {

std::string valueCell(const std::optional<ResultValue>& value)
{
    return value ? valueText(*value) : std::string("-");
}

// `text` as a cell shows it: escaped as ids are, blanks kept.
std::string cellText(const std::string& text)
{
    std::string cell;
    cell.reserve(text.size());
    appendEscaped(cell, text, false);
    return cell;
}

// Run 7 labelled nightly reads "run 7 (nightly)"; without a label it is just "run 7".
std::string runName(const RunRecord& run)
{
    return "run " + std::to_string(run.id) + (run.info.label.empty() ? "" : " (" + cellText(run.info.label) + ")");
}

} // namespace

// `right` also sets the number of columns: a row may be shorter, but a longer one would index past
// the end of `widths`.
void HistoryTableWriter::writeColumns(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& right)
{
    std::vector<std::size_t> widths(right.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += (c == 0 ? "" : "  ")
                + (right[c] ? fmt::format("{:>{}}", row[c], widths[c]) : fmt::format("{:<{}}", row[c], widths[c]));
        }
        // Padding after the last cell is cut off. On a line of blanks only, find_last_not_of()
        // gives npos, and adding 1 wraps to 0, which empties the line.
        line.erase(line.find_last_not_of(' ') + 1);
        out_ << line << "\n";
    }
}

void HistoryTableWriter::writeHistory(const std::vector<RunRecord>& runs, const std::vector<HistoryValue>& values)
{
    std::vector<std::vector<std::string>> runRows
        = {{"run", "time", "label", "status", "failing", "kept", "digest", "model"}};
    for (const RunRecord& run : runs) {
        // substr() takes at most twelve characters, so a shorter or empty digest is shown as it
        // is.
        runRows.push_back({std::to_string(run.id), cellText(run.info.time), cellText(run.info.label),
                           std::to_string(run.status), std::to_string(run.failing), std::to_string(run.kept),
                           cellText(run.info.digest.substr(0, 12)), cellText(run.info.model)});
    }
    // One flag for each heading above, in the same order; a new column needs its flag here too.
    writeColumns(runRows, {true, false, false, true, true, true, false, false});
    out_ << "\n";
    std::vector<std::vector<std::string>> valueRows = {{"run", "metric", "value", "for", "artifacts"}};
    for (const HistoryValue& v : values) {
        valueRows.push_back({std::to_string(v.run), cellText(v.result.metric), valueText(v.result.value),
                             idsText(v.result.forIds), idsText(v.result.artifacts)});
    }
    writeColumns(valueRows, {true, false, true, false, false});
}

void HistoryTableWriter::writeDiff(const RunRecord& from, const RunRecord& to, const RunDifference& difference)
{
    const std::vector<RunChange>& changes = difference.changes;
    out_ << changes.size() << " row(s) differ from " << runName(from) << " to " << runName(to) << "\n";
    // Without changes the table would be a bare heading, so only the count and the summary are
    // written.
    if (!changes.empty()) {
        std::vector<std::vector<std::string>> rows = {{"metric", "before", "after", "delta", "for", "artifacts"}};
        for (const RunChange& c : changes) {
            // Artifacts that differ between the runs are shown as earlier -> later in one cell.
            const std::string artifacts = c.artifactsBefore
                ? idsText(*c.artifactsBefore) + " -> " + idsText(c.artifacts)
                : idsText(c.artifacts);
            rows.push_back({cellText(c.metric), valueCell(c.before), valueCell(c.after),
                            deltaText(c.before, c.after).value_or("-"), idsText(c.forIds), artifacts});
        }
        writeColumns(rows, {false, true, true, true, false, false});
    }
    out_ << summaryText(difference.summary) << "\n";
}

} // namespace qddash
