#pragma once

#include "dashboard/limits/Limits.hpp"
#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/page/PageResultRows.hpp"
#include "dashboard/page/ValueDistribution.hpp"
#include "dashboard/page/WorstResults.hpp"
#include "dashboard/report/HierarchyLayers.hpp"
#include "dashboard/report/ReportWriter.hpp"
#include "dashboard/rows/MetricSlots.hpp"
#include "dashboard/store/StoredRun.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qddash {

// The dashboard page of one run: a summary (counts, and per metric its
// range, distribution, limit and worst results), then the detail: every
// result (those above their limit marked), the errors, the model's
// hierarchy with each node's layer depth and breadth. The rows are kept,
// compactly, until finish() writes the page, when `layers` is complete.
//
// The detail's long lists are numbers (writePageNumbers): the results as
// PageResultRows lays them out, layer numbers plus 1 (0 for none), node
// indices as they are. Ids and addresses are each one text and the length
// of each (writePageTexts).
class RunPage : public ReportWriter {
public:
    // `title` names the run on the page (the model file).
    RunPage(std::ostream& out, const ModelGraph& graph, const HierarchyLayers& layers, std::string title);

    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;
    void finish() override;

    // The limits the results are checked against, as LimitCheck checks
    // them; set before the first row.
    void setLimits(const Limits& limits) { limits_ = &limits; }
    // The run is gated against `baseline`; set before the first row. The
    // page then opens with the gate's verdict, and the rows above their
    // limit are the check's violations, each with its class.
    void setBaseline(const RunRecord& baseline);
    // The check's violations (LimitCheck), after the last row and before
    // finish(), which they outlive; only for a gated run.
    void setViolations(const std::vector<Violation>& violations);
    // The baseline's violations that are none now, before finish(); only
    // for a gated run.
    void setFixed(std::vector<BaselineViolation> fixed) { gate_->fixed = std::move(fixed); }

private:
    struct MetricRows {
        std::string name;
        std::size_t results = 0;
        std::size_t errors = 0;
        // Results whose value is a list, not in the distribution.
        std::size_t lists = 0;
        ValueDistribution values;
        std::optional<std::uint64_t> limit;
        std::size_t violations = 0;
        WorstResults worst;
        // Of a gated run: its violations by class (ViolationClass).
        std::size_t classes[4] = {};
        // A limit on its increase is set.
        bool increaseLimited = false;
    };
    // What a gated run's page adds: the run it was checked against, each
    // violation by its row's number, the baseline's fixed ones.
    struct Gate {
        RunRecord baseline;
        // The rows of limited metrics in their order, each as the hash of
        // what tells it apart (rowHash()) and its number; the violations,
        // which come in the order of their rows, are found among them.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> limitedRows;
        std::map<std::uint32_t, const Violation*> violations;
        std::vector<BaselineViolation> fixed;
    };

    // The metric's index on the page, added when new.
    std::uint32_t metricIndex(const MetricHandle& metric);
    void writeSummary();
    void writeResults();
    void writeNodes();
    void writeHierarchy();
    void writeWorst(const WorstResults& worst);
    void writeNodeList(const std::vector<NodeIndex>& nodes);
    void writeGate();
    void writeSubject(NodeIndex node);
    // A hash of the row's metric index, value and nodes.
    static std::uint64_t rowHash(std::uint32_t metric, const ResultValue& value,
                                 const std::vector<NodeIndex>& artifacts, const std::vector<NodeIndex>& forArtifacts);

    const HierarchyLayers& layers_;
    const Limits* limits_ = nullptr;
    std::string title_;
    MetricSlots slots_;
    // The same indices by id, for the errors and violations, held by id.
    std::map<std::string, std::uint32_t> metricIndex_;
    std::vector<MetricRows> metrics_;
    PageResultRows rows_;
    // The numbers of the rows above their limit.
    std::vector<std::uint32_t> over_;
    std::optional<Gate> gate_;
};

} // namespace qddash
