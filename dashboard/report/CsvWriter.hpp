#pragma once

#include "dashboard/report/ReportWriter.hpp"

#include <string>
#include <vector>

namespace qddash {

// One line per result as it comes, under a header line:
// metric,value,artifacts,for. A list of ids is one field, written as
// idListText() writes it, so that every id can be read back.
class CsvWriter : public ReportWriter, public RowText {
public:
    CsvWriter(std::ostream& out, const ModelGraph& graph);

    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void finish() override;

    const RowText* getRowText() const override { return this; }
    void appendResult(std::string& text, const MetricHandle& metric, const ResultValue& value,
                      const std::vector<NodeIndex>& artifacts,
                      const std::vector<NodeIndex>& forArtifacts) const override;
};

} // namespace qddash
