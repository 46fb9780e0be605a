#pragma once

#include "dashboard/store/StoredRun.hpp"

#include <optional>
#include <vector>

namespace qddash {

// A row that differs between two runs: `before` is empty for a row that
// appeared, `after` for one that disappeared.
struct RunChange {
    std::string metric;
    IdList artifacts;
    IdList forIds;
    std::optional<ResultValue> before;
    std::optional<ResultValue> after;
};

// The rows of `after` that changed or appeared against `before`, in
// `after`'s order, then the rows of `before` that disappeared, in its order.
// Rows match by metric, artifacts and `for`; where one run holds several
// rows alike, the first of one run matches the first of the other, and so
// on. Unchanged rows are not listed.
std::vector<RunChange> diffResults(const std::vector<StoredResult>& before, const std::vector<StoredResult>& after);

} // namespace qddash
