#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <string>
#include <vector>

namespace qddash {

// The query's leaves that no row of layer depth measures, gathered from the
// metric's rows. Layer depth gives a leaf no row when no path from it
// reaches a root: it hangs from a reference without parents, from a cycle
// of references that leads nowhere else, only from artifacts outside the
// query, or it is an item that is not an artifact. A reference leaf is
// measured by the row of what it hangs from, so a leaf counts as measured
// when it or an artifact of the query above it stands in a row.
class LeavesWithoutDepth : public ReportSink {
public:
    explicit LeavesWithoutDepth(const ModelGraph& graph);

    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;
    // Rows of other metrics are passed over whole.
    void takeRows(const RowBuffer& rows) override;

    // The leaves without a row, in query order, each once; none when a run
    // of layer depth raised, as its error stands for them.
    std::vector<NodeIndex> find() const;

private:
    const ModelGraph& graph_;
    std::vector<bool> inRow_; // by node
    bool failed_ = false;
};

} // namespace qddash
