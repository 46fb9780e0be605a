/*
 * Holds what the report formats share: it stores errors for later, turns nodes into id text and
 * takes over buffered rows. takeRows() writes text already prepared in this writer's format, or
 * else replays the rows through addResult() and addError(). makeReportWriter() picks the concrete
 * writer.
 */
#include "dashboard/report/ReportWriter.hpp"

#include "dashboard/report/CsvWriter.hpp"
#include "dashboard/report/JsonWriter.hpp"
#include "dashboard/report/ReportText.hpp"
#include "dashboard/report/TableWriter.hpp"
#include "dashboard/text/EscapedText.hpp"

#include <stdexcept>

namespace qddash {

ReportWriter::ReportWriter(std::ostream& out, const ModelGraph& graph) : out_(out), graph_(graph)
{
}

void ReportWriter::addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                            const std::string& message)
{
    errors_.push_back(ErrorRow {metric.getID(), forArtifacts, message});
}

void ReportWriter::takeRows(const RowBuffer& rows)
{
    const RowText* format = getRowText();
    // Null when this writer has no row format or the buffer holds no text made with it; the rows
    // are then formatted one by one in the replay.
    const std::vector<std::string>* text = format != nullptr ? rows.textBy(*format) : nullptr;
    if (text == nullptr) {
        rows.replay(*this);
        return;
    }
    for (std::size_t i = 0; i < text->size(); ++i) {
        // The first piece carries the count of the whole buffer and the others 0, so a writer that
        // adds up the counts gets the right total however the text is split.
        writeResultText((*text)[i], i == 0 ? rows.getResultCount() : 0);
    }
    // The prepared text covers the results only; errors still have to reach addError() to be
    // stored.
    if (rows.getErrorCount() != 0) {
        rows.replay(*this, RowBuffer::Rows::Errors);
    }
}

// Formats whose rows need no framing can use this as it is; JsonWriter overrides it, as its first
// result must open the list.
void ReportWriter::writeResultText(const std::string& text, std::size_t /*count*/)
{
    out_ << text;
}

void ReportWriter::writeErrors(std::ostream& out) const
{
    for (const ErrorRow& row : errors_) {
        out << row.metric << " [" << idsText(row.forArtifacts) << "]: " << escaped(row.message) << "\n";
    }
}

void ReportWriter::writeLeavesNote(std::ostream& out) const
{
    if (leavesWithoutDepth_ && !leavesWithoutDepth_->empty()) {
        out << "qd-dashboard: note: layer depth gave " << leavesWithoutDepth_->size()
            << " leaf item(s) of the query no row, as no path from them reaches a root: "
            << idsText(*leavesWithoutDepth_) << "\n";
    }
}

std::string ReportWriter::storedIdsText(const IdList& ids)
{
    std::vector<const std::string*> pointers;
    pointers.reserve(ids.size());
    for (const std::optional<std::string>& id : ids) {
        // The pointers refer into `ids` and are used only while it is alive; an id without a value
        // becomes null and is written as "null".
        pointers.push_back(id ? &*id : nullptr);
    }
    return idListText(pointers);
}

std::string ReportWriter::idsText(const std::vector<NodeIndex>& artifacts) const
{
    std::vector<const std::string*> ids;
    ids.reserve(artifacts.size());
    for (const NodeIndex node : artifacts) {
        ids.push_back(graph_.getNodeId(node));
    }
    return idListText(ids);
}

std::unique_ptr<ReportWriter> makeReportWriter(ReportFormat format, std::ostream& out, const ModelGraph& graph)
{
    switch (format) {
    case ReportFormat::Table:
        return std::make_unique<TableWriter>(out, graph);
    case ReportFormat::Json:
        return std::make_unique<JsonWriter>(out, graph);
    case ReportFormat::Csv:
        return std::make_unique<CsvWriter>(out, graph);
    }
    // Reached only by a value that no case names, such as a format added to the enum without a
    // writer here.
    throw std::logic_error("a report format without a writer");
}

} // namespace qddash
