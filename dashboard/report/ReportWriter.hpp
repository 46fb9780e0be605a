#pragma once

#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/report/ReportFormat.hpp"
#include "dashboard/sink/ReportSink.hpp"
#include "dashboard/sink/RowBuffer.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qddash {

// Writes the rows of the runs in one output format, naming artifacts by
// their ids in `graph` (the empty artifact reads "null"). Formats that can
// write a result as it comes do so; errors are held until finish().
class ReportWriter : public ReportSink {
public:
    ReportWriter(std::ostream& out, const ModelGraph& graph);

    void addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;
    // Takes the results' text where it was written ahead in this format.
    void takeRows(const RowBuffer& rows) override;

    // The format in which a run's rows can be written ahead, on the threads
    // that make them; null when this writer lays its rows out only at the end.
    virtual const RowText* getRowText() const { return nullptr; }

    // Writes what is still held; called once, after the last run.
    virtual void finish() = 0;

    // The results above their limits; given once before finish() when
    // limits are in force, so that the formats that list violations do so
    // even when there are none.
    void setViolations(const std::vector<Violation>& violations) { violations_ = violations; }
    // The run gated against and its violations that are none now; given
    // once before finish() when the run was gated.
    void setGate(const BaselineRun& baseline, const std::vector<BaselineViolation>& fixed)
    {
        gate_ = Gate {baseline, fixed};
    }

    std::size_t getErrorCount() const { return errors_.size(); }
    // One line per error: "METRIC [ids]: message", the ids those the run
    // was made for, written as idListText() writes them.
    void writeErrors(std::ostream& out) const;

    // The query's leaves that layer depth gave no row (LeavesWithoutDepth),
    // once it ran: JSON lists them under "leavesWithoutDepth", and
    // writeLeavesNote writes one line naming them when there are any.
    void setLeavesWithoutDepth(std::vector<NodeIndex> leaves) { leavesWithoutDepth_ = std::move(leaves); }
    void writeLeavesNote(std::ostream& out) const;

protected:
    // Writes the text of `count` results, written ahead as getRowText() writes
    // them: the first piece of a part's text counts them all, the rest none.
    virtual void writeResultText(const std::string& text, std::size_t count);

    struct ErrorRow {
        std::string metric;
        std::vector<NodeIndex> forArtifacts;
        std::string message;
    };

    // `artifacts` as idListText() writes them.
    std::string idsText(const std::vector<NodeIndex>& artifacts) const;

    std::ostream& out_;
    const ModelGraph& graph_;
    std::vector<ErrorRow> errors_;
    std::optional<std::vector<NodeIndex>> leavesWithoutDepth_;
    std::optional<std::vector<Violation>> violations_;
    struct Gate {
        BaselineRun baseline;
        std::vector<BaselineViolation> fixed;
    };
    std::optional<Gate> gate_;

    // `ids` of a stored run as idListText() writes them.
    static std::string storedIdsText(const IdList& ids);
};

// The writer of `format`: a table (aligned columns: metric, value, for,
// artifacts; then the violations, if any), JSON ({"results": [...],
// "errors": [...]} and, with limits, "violations": [...]; one object) or
// CSV (metric,value,artifacts,for with a header line, the ids of a list
// as idListText() writes them).
std::unique_ptr<ReportWriter> makeReportWriter(ReportFormat format, std::ostream& out, const ModelGraph& graph);

} // namespace qddash
