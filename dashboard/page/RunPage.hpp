#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/report/HierarchyLayers.hpp"
#include "dashboard/report/ReportWriter.hpp"

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace qddash {

// The dashboard page of one run: the model's hierarchy with each node's
// layer depth and breadth, every result, the errors. Results are written
// as they come, as rows of node indices into the page's one table of node
// ids, each as [metric, value, artifacts, for]; the rest is written by
// finish(), when `layers` is complete.
class RunPage : public ReportWriter {
public:
    // `title` names the run on the page (the model file).
    RunPage(std::ostream& out, const ModelGraph& graph, const HierarchyLayers& layers, const std::string& title);

    void addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void finish() override;

private:
    // The index of `metric` in the page's list of metrics, added when new.
    std::size_t metricIndex(const std::string& metric);
    void writeNodes();
    void writeHierarchy();
    void writeNodeList(const std::vector<NodeIndex>& nodes);

    const HierarchyLayers& layers_;
    std::map<std::string, std::size_t> metricIndex_;
    std::vector<const std::string*> metrics_;
    std::size_t results_ = 0;
};

} // namespace qddash
