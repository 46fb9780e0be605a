#pragma once

#include "dashboard/store/StoredRun.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qddash {

// A row that differs between two runs: `before` is empty for a row that
// appeared, `after` for one that disappeared. `artifacts` are the row's in
// the later run (the earlier's for a row that disappeared);
// `artifactsBefore` is set where a changed row's artifacts differ.
struct RunChange {
    std::string metric;
    IdList artifacts;
    IdList forIds;
    std::optional<ResultValue> before;
    std::optional<ResultValue> after;
    std::optional<IdList> artifactsBefore;
};

// How many rows changed (in value or artifacts), appeared, disappeared or
// stayed as they were.
struct DiffSummary {
    std::size_t changed = 0;
    std::size_t added = 0;
    std::size_t removed = 0;
    std::size_t unchanged = 0;
};

struct RunDifference {
    std::vector<RunChange> changes;
    DiffSummary summary;
};

// The rows of `after` that changed or appeared against `before`, in
// `after`'s order, then the rows of `before` that disappeared, in its order.
// Rows pair by subject (SubjectPairing), each run's artifacts known by the
// uuids `givenBefore` and `givenAfter` its model gave them; unchanged rows
// are only counted.
RunDifference diffResults(const std::vector<StoredResult>& before, const std::vector<StoredResult>& after,
                          const GivenUuids& givenBefore = {}, const GivenUuids& givenAfter = {});

// `after` less `before` with its sign ("+1", "-2", "0"); none unless both
// are counts.
std::optional<std::string> deltaText(const std::optional<ResultValue>& before, const std::optional<ResultValue>& after);

} // namespace qddash
