#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/run/ReportSink.hpp"

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qddash {

// Writes the rows of the runs in one output format, naming artifacts by
// their ids in `graph` (the empty artifact reads "null"). Formats that can
// write a result as it comes do so; errors are held until finish().
class ReportWriter : public ReportSink {
public:
    ReportWriter(std::ostream& out, const ModelGraph& graph);

    void addError(const std::string& metric, const std::vector<NodeIndex>& artifacts,
                  const std::string& message) override;

    // Writes what is still held; called once, after the last run.
    virtual void finish() = 0;

    std::size_t getErrorCount() const { return errors_.size(); }
    // One line per error: "METRIC [ids]: message".
    void writeErrors(std::ostream& out) const;

protected:
    struct ErrorRow {
        std::string metric;
        std::vector<NodeIndex> artifacts;
        std::string message;
    };

    std::string idsText(const std::vector<NodeIndex>& artifacts, const char* separator) const;

    std::ostream& out_;
    const ModelGraph& graph_;
    std::vector<ErrorRow> errors_;
};

// The writer of `format`: "table" (aligned columns: metric, value,
// artifacts), "json" ({"results": [...], "errors": [...]}, one object) or
// "csv" (metric,value,artifacts with a header line, artifacts separated by
// blanks). Throws std::invalid_argument for another format.
std::unique_ptr<ReportWriter> makeReportWriter(const std::string& format, std::ostream& out, const ModelGraph& graph);

} // namespace qddash
