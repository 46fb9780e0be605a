#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include "host/alm/Artifact.hpp"
#include "host/metric/data/Result.hpp"

#include <string>
#include <vector>

namespace qddash {

// The text of the exception being handled; call it in a catch block only.
std::string currentErrorText();

// The nodes of `artifacts` in `graph`, as rows carry them.
std::vector<NodeIndex> nodesOf(const ModelGraph& graph, const std::vector<alm::Artifact>& artifacts);

// Gives `sink` the row of `result` of `metric`, made for `forArtifacts`: a
// result where this program prints its value's type, an error otherwise.
void addResultRow(const ModelGraph& graph, const MetricHandle& metric, const metric::data::Result& result,
                  const std::vector<NodeIndex>& forArtifacts, ReportSink& sink);

} // namespace qddash
