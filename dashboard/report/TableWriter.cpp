#include "dashboard/report/TableWriter.hpp"

#include "dashboard/report/ReportText.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace qddash {

void TableWriter::addResult(const std::string& metric, const ResultValue& value,
                            const std::vector<NodeIndex>& artifacts)
{
    const auto known = std::find(metrics_.begin(), metrics_.end(), metric);
    const auto metricIndex = static_cast<std::uint32_t>(known - metrics_.begin());
    if (known == metrics_.end()) {
        metrics_.push_back(metric);
    }
    Row row {metricIndex, 0, static_cast<std::uint32_t>(artifacts.size()), false};
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        row.scalar = true;
        row.valueCount = 1;
        values_.push_back(*count);
    } else {
        const auto& list = std::get<std::vector<std::uint64_t>>(value);
        row.valueCount = static_cast<std::uint32_t>(list.size());
        values_.insert(values_.end(), list.begin(), list.end());
    }
    artifacts_.insert(artifacts_.end(), artifacts.begin(), artifacts.end());
    rows_.push_back(row);
    metricWidth_ = std::max(metricWidth_, metric.size());
    valueWidth_ = std::max(valueWidth_, valueText(value).size());
}

void TableWriter::finish()
{
    out_ << fmt::format("{:<{}}  {:>{}}  {}\n", "metric", metricWidth_, "value", valueWidth_, "artifacts");
    std::size_t value = 0;
    std::size_t artifact = 0;
    ResultValue rowValue;
    std::vector<NodeIndex> rowArtifacts;
    for (const Row& row : rows_) {
        if (row.scalar) {
            rowValue = values_[value];
        } else {
            rowValue
                = std::vector<std::uint64_t>(values_.begin() + static_cast<std::ptrdiff_t>(value),
                                             values_.begin() + static_cast<std::ptrdiff_t>(value + row.valueCount));
        }
        rowArtifacts.assign(artifacts_.begin() + static_cast<std::ptrdiff_t>(artifact),
                            artifacts_.begin() + static_cast<std::ptrdiff_t>(artifact + row.artifactCount));
        value += row.valueCount;
        artifact += row.artifactCount;
        out_ << fmt::format("{:<{}}  {:>{}}  {}\n", metrics_[row.metric], metricWidth_, valueText(rowValue),
                            valueWidth_, idsText(rowArtifacts, " "));
    }
}

} // namespace qddash
