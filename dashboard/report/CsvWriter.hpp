#pragma once

#include "dashboard/report/ReportWriter.hpp"

#include <string>
#include <vector>

namespace qddash {

// One line per result as it comes, under a header line: metric,value,artifacts.
class CsvWriter : public ReportWriter {
public:
    CsvWriter(std::ostream& out, const ModelGraph& graph);

    void addResult(const std::string& metric, const ResultValue& value,
                   const std::vector<NodeIndex>& artifacts) override;
    void finish() override;
};

} // namespace qddash
