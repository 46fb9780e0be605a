#pragma once

#include "tools/qd-dashboard/MetricRunner.hpp"
#include "tools/qd-dashboard/ModelGraph.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace qddash {

// Results as an aligned table: metric, value, artifacts by id. An artifact
// that is the empty artifact reads "null".
void writeTable(std::ostream& out, const RunReport& report);
// {"results": [...], "errors": [...]}, one object.
void writeJson(std::ostream& out, const RunReport& report);
// metric,value,artifacts with a header line; artifacts separated by blanks.
void writeCsv(std::ostream& out, const RunReport& report);
// One line per error: "METRIC [ids]: message".
void writeErrors(std::ostream& out, const RunReport& report);

// The query's hierarchy as a Graphviz digraph: a node for each artifact and
// item of the query, labelled with its id, type and address and with the
// layer depth and breadth that `hierarchy` (the results of both hierarchy
// metrics) gives it; an edge for each relationship of the query.
void writeDot(std::ostream& out, const ModelGraph& graph, const RunReport& hierarchy);

} // namespace qddash
