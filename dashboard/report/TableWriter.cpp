/*
 * Collects result rows in flat queues and prints them as padded text once the run is over.
 * addResult() appends a row's numbers and nodes to shared queues and widens the columns; finish()
 * walks the same queues from the front, so both must agree on the order in which a row's parts are
 * stored. After the results, finish() adds one table for violations and one for fixed baseline
 * violations, each with widths of its own. Violations and gate data must therefore be set before
 * finish() runs.
 */
#include "dashboard/report/TableWriter.hpp"

#include "dashboard/report/ReportText.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace qddash {

void TableWriter::addResult(const MetricHandle& metric, const ResultValue& value,
                            const std::vector<NodeIndex>& artifacts, const std::vector<NodeIndex>& forArtifacts)
{
    // A metric's text is stored once and rows refer to it by slot. Pushing only for a new slot
    // keeps metrics_[slot] the id of that slot, which finish() relies on.
    const auto [metricIndex, added] = slots_.slotOf(metric);
    if (added) {
        metrics_.push_back(metric.getID());
    }
    // The fields are filled in declaration order. valueCount starts at 0 and is set below, once
    // the kind of value is known.
    Row row {metricIndex, 0, static_cast<std::uint32_t>(artifacts.size()),
             static_cast<std::uint32_t>(forArtifacts.size()), false};
    // The flag keeps a plain count apart from a list with one element, as both store a single
    // number in values_.
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        row.scalar = true;
        row.valueCount = 1;
        values_.push_back(*count);
    } else {
        const auto& list = std::get<std::vector<std::uint64_t>>(value);
        row.valueCount = static_cast<std::uint32_t>(list.size());
        values_.insert(values_.end(), list.begin(), list.end());
    }
    // finish() reads the artifacts first and the run's artifacts second, so these two inserts must
    // not be swapped.
    artifacts_.insert(artifacts_.end(), artifacts.begin(), artifacts.end());
    artifacts_.insert(artifacts_.end(), forArtifacts.begin(), forArtifacts.end());
    rows_.push_back(row);
    // Widths are measured on the same text that finish() prints. The artifacts column comes last
    // and is not padded, so it needs no width.
    forWidth_ = std::max(forWidth_, idsText(forArtifacts).size());
    metricWidth_ = std::max(metricWidth_, metric.getID().size());
    valueWidth_ = std::max(valueWidth_, valueText(value).size());
}

void TableWriter::finish()
{
    out_ << fmt::format("{:<{}}  {:>{}}  {:<{}}  {}\n", "metric", metricWidth_, "value", valueWidth_, "for", forWidth_,
                        "artifacts");
    // Rows hold counts, not offsets, so these two positions advance by each row's counts. With
    // value counts 1 and 3, the second row reads values_ from 1 up to, but not including, 4.
    std::size_t value = 0;
    std::size_t artifact = 0;
    ResultValue rowValue;
    std::vector<NodeIndex> rowArtifacts;
    std::vector<NodeIndex> rowFor;
    for (const Row& row : rows_) {
        if (row.scalar) {
            rowValue = values_[value];
        } else {
            rowValue
                = std::vector<std::uint64_t>(values_.begin() + static_cast<std::ptrdiff_t>(value),
                                             values_.begin() + static_cast<std::ptrdiff_t>(value + row.valueCount));
        }
        const auto at = [this](std::size_t i) { return artifacts_.begin() + static_cast<std::ptrdiff_t>(i); };
        rowArtifacts.assign(at(artifact), at(artifact + row.artifactCount));
        // The position moves between the two reads. A row starting at 5 with two artifacts and one
        // run artifact takes 5 and 6, then 7, and the next row starts at 8.
        artifact += row.artifactCount;
        rowFor.assign(at(artifact), at(artifact + row.forCount));
        artifact += row.forCount;
        value += row.valueCount;
        // No blanks after the last column.
        std::string line
            = fmt::format("{:<{}}  {:>{}}  {:<{}}  {}", metrics_[row.metric], metricWidth_, valueText(rowValue),
                          valueWidth_, idsText(rowFor), forWidth_, idsText(rowArtifacts));
        line.erase(line.find_last_not_of(' ') + 1);
        out_ << line << "\n";
    }
    writeViolationTable();
    writeFixedTable();
}

void TableWriter::writeViolationTable()
{
    // An unset list and an empty one both print nothing, so this table does not tell a run without
    // limits from one that passed them all.
    if (!violations_ || violations_->empty()) {
        return;
    }
    std::size_t metricWidth = std::string("metric").size();
    std::size_t valueWidth = std::string("value").size();
    std::size_t limitWidth = std::string("limit").size();
    std::size_t forWidth = std::string("for").size();
    // The class column only where the violations were classed against a baseline.
    std::size_t classWidth = 0;
    // Counts the violations that do not fail the run; the failing ones are the rest. Of 5
    // violations with 2 kept, the heading says 3 failing, 2 kept.
    std::size_t kept = 0;
    for (const Violation& v : *violations_) {
        metricWidth = std::max(metricWidth, v.metric.size());
        valueWidth = std::max(valueWidth, valueText(v.value).size());
        limitWidth = std::max(limitWidth, std::to_string(v.limit).size());
        forWidth = std::max(forWidth, idsText(v.forArtifacts).size());
        // One classed violation is enough to open the column for the whole table. A width of 0
        // then serves as the sign that there is no class column.
        if (v.violationClass != ViolationClass::Unclassified) {
            classWidth = std::max(classWidth, std::string("class").size());
        }
        kept += isFailing(v.violationClass) ? 0 : 1;
    }
    out_ << "\n" << violations_->size() << " result(s) above their limit";
    if (classWidth != 0) {
        out_ << " (" << violations_->size() - kept << " failing, " << kept << " kept from the baseline)";
    }
    out_ << ":\n";
    // The heading and the rows go through the same function, so they cannot differ in columns or
    // widths.
    const auto line = [&](const std::string& metric, const std::string& value, const std::string& limit,
                          std::string_view violationClass, const std::string& forIds, const std::string& artifacts) {
        std::string text
            = fmt::format("{:<{}}  {:>{}}  {:>{}}  ", metric, metricWidth, value, valueWidth, limit, limitWidth);
        if (classWidth != 0) {
            text += fmt::format("{:<{}}  ", violationClass, classWidth);
        }
        text += fmt::format("{:<{}}  {}", forIds, forWidth, artifacts);
        text.erase(text.find_last_not_of(' ') + 1);
        out_ << text << "\n";
    };
    line("metric", "value", "limit", "class", "for", "artifacts");
    for (const Violation& v : *violations_) {
        line(v.metric, valueText(v.value), std::to_string(v.limit), classText(v.violationClass),
             idsText(v.forArtifacts), idsText(v.artifacts));
    }
}

// Prints the baseline's violations that are gone now. Their artifacts come as stored ids rather
// than nodes of this graph, hence storedIdsText() in place of idsText().
void TableWriter::writeFixedTable()
{
    if (!gate_ || gate_->fixed.empty()) {
        return;
    }
    std::size_t metricWidth = std::string("metric").size();
    std::size_t valueWidth = std::string("baseline").size();
    std::size_t limitWidth = std::string("limit").size();
    std::size_t forWidth = std::string("for").size();
    for (const BaselineViolation& f : gate_->fixed) {
        metricWidth = std::max(metricWidth, f.metric.size());
        valueWidth = std::max(valueWidth, valueText(f.baseline).size());
        limitWidth = std::max(limitWidth, std::to_string(f.limit).size());
        forWidth = std::max(forWidth, storedIdsText(f.forIds).size());
    }
    out_ << "\n" << gate_->fixed.size() << " violation(s) of the baseline (run " << gate_->baseline.id << ") fixed:\n";
    const auto line = [&](const std::string& metric, const std::string& value, const std::string& limit,
                          const std::string& forIds, const std::string& artifacts) {
        std::string text = fmt::format("{:<{}}  {:>{}}  {:>{}}  {:<{}}  {}", metric, metricWidth, value, valueWidth,
                                       limit, limitWidth, forIds, forWidth, artifacts);
        text.erase(text.find_last_not_of(' ') + 1);
        out_ << text << "\n";
    };
    line("metric", "baseline", "limit", "for", "artifacts");
    for (const BaselineViolation& f : gate_->fixed) {
        line(f.metric, valueText(f.baseline), std::to_string(f.limit), storedIdsText(f.forIds),
             storedIdsText(f.artifacts));
    }
}

} // namespace qddash
