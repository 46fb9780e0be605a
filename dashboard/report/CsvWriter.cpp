#include "dashboard/report/CsvWriter.hpp"

#include "dashboard/report/ReportText.hpp"

namespace qddash {

CsvWriter::CsvWriter(std::ostream& out, const ModelGraph& graph) : ReportWriter(out, graph)
{
    out_ << "metric,value,artifacts,for\n";
}

void CsvWriter::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                          const std::vector<NodeIndex>& forArtifacts)
{
    out_ << csvField(metric) << "," << csvField(valueText(value)) << "," << csvField(idsText(artifacts)) << ","
         << csvField(idsText(forArtifacts)) << "\n";
}

void CsvWriter::finish()
{
}

} // namespace qddash
