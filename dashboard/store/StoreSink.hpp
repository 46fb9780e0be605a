#pragma once

#include "dashboard/limits/Violation.hpp"
#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/sink/ReportSink.hpp"
#include "dashboard/store/RunStore.hpp"

#include <vector>

namespace qddash {

// Takes the rows of a run into a store's open run, naming artifacts by their
// ids in `graph`.
class StoreSink : public ReportSink {
public:
    StoreSink(RunStore& store, const ModelGraph& graph);

    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;
    void addViolations(const std::vector<Violation>& violations);
    // The artifacts whose model gave them a uuid of their own.
    void addGivenUuids();

private:
    RunStore& store_;
    const ModelGraph& graph_;
    StoredResult row_;
};

} // namespace qddash
