/*
 * Holds what the output formats share, the wording of id lists and diff summaries, and picks the
 * writer for a format name.
 */
#include "dashboard/history/HistoryWriter.hpp"

#include "dashboard/history/HistoryCsvWriter.hpp"
#include "dashboard/history/HistoryJsonWriter.hpp"
#include "dashboard/history/HistoryTableWriter.hpp"
#include "dashboard/report/ReportText.hpp"

#include <stdexcept>

namespace qddash {

HistoryWriter::HistoryWriter(std::ostream& out) : out_(out)
{
}

HistoryWriter::~HistoryWriter() = default;

std::string HistoryWriter::idsText(const IdList& ids)
{
    std::vector<const std::string*> pointers;
    pointers.reserve(ids.size());
    for (const std::optional<std::string>& id : ids) {
        // The pointers refer to the strings inside `ids`, so the loop must go by reference; a
        // copied element would leave them dangling. Null stands for an absent id.
        pointers.push_back(id ? &*id : nullptr);
    }
    return idListText(pointers);
}

std::string HistoryWriter::summaryText(const DiffSummary& summary)
{
    return std::to_string(summary.changed) + " changed, " + std::to_string(summary.added) + " added, "
        + std::to_string(summary.removed) + " removed, " + std::to_string(summary.unchanged) + " unchanged";
}

// The writer keeps a reference to `out`, which must outlive it. Names match exactly, so "JSON" is
// refused.
std::unique_ptr<HistoryWriter> makeHistoryWriter(const std::string& format, std::ostream& out)
{
    if (format == "table") {
        return std::make_unique<HistoryTableWriter>(out);
    }
    if (format == "json") {
        return std::make_unique<HistoryJsonWriter>(out);
    }
    if (format == "csv") {
        return std::make_unique<HistoryCsvWriter>(out);
    }
    throw std::invalid_argument("unknown output format \"" + format + "\"");
}

} // namespace qddash
