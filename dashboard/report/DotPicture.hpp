#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/report/HierarchyLayers.hpp"

#include <ostream>

namespace qddash {

// The query's hierarchy as a Graphviz digraph: a node for each artifact and
// item of the query, labelled with its id, type and address and with the
// layer depth and breadth `layers` gives it (references dashed, artifacts
// that no depth run reached filled grey); an edge for each relationship of
// the query.
void writeDot(std::ostream& out, const ModelGraph& graph, const HierarchyLayers& layers);

} // namespace qddash
