#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/pairing/SubjectPairing.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qddash {

// The ids of `nodes` in `graph`, by which rows of this run pair with stored
// ones (none for noNode).
IdList nodeIds(const std::vector<NodeIndex>& nodes, const ModelGraph& graph);

// The rows of the run a gate compares with, paired with the rows of the run
// being checked by subject (see SubjectPairing).
class Baseline {
public:
    // The baseline's next row.
    void addRow(const std::string& metric, const IdList& artifacts, const IdList& forIds, const ResultValue& value);

    // The value of the baseline row that the checked run's next row of
    // `metric`, `artifacts` and `forIds` pairs with; none when it has none.
    std::optional<ResultValue> pair(const std::string& metric, const IdList& artifacts, const IdList& forIds);

private:
    SubjectPairing pairing_;
    std::vector<ResultValue> values_;
};

} // namespace qddash
