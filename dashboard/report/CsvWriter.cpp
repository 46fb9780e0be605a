/*
 * Writes the header on construction and then one complete line per result, so nothing is held back
 * between calls. appendResult() only builds text and leaves the stream alone, which lets the same
 * line be prepared ahead of writing.
 */
#include "dashboard/report/CsvWriter.hpp"

#include "dashboard/report/ReportText.hpp"

namespace qddash {

CsvWriter::CsvWriter(std::ostream& out, const ModelGraph& graph) : ReportWriter(out, graph)
{
    out_ << "metric,value,artifacts,for\n";
}

void CsvWriter::appendResult(std::string& text, const MetricHandle& metric, const ResultValue& value,
                             const std::vector<NodeIndex>& artifacts, const std::vector<NodeIndex>& forArtifacts) const
{
    text += csvField(metric.getID());
    text += ',';
    text += csvField(valueText(value));
    text += ',';
    text += csvField(idsText(artifacts));
    text += ',';
    text += csvField(idsText(forArtifacts));
    text += '\n';
}

void CsvWriter::addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                          const std::vector<NodeIndex>& forArtifacts)
{
    std::string line;
    appendResult(line, metric, value, artifacts, forArtifacts);
    out_ << line;
}

// Each line is complete once written, so there is nothing to close; errors gathered by the base
// class do not appear in this output.
void CsvWriter::finish()
{
}

} // namespace qddash
