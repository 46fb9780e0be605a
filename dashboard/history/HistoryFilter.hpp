#pragma once

#include "dashboard/store/StoredRun.hpp"

#include <set>
#include <string>
#include <vector>

namespace qddash {

// Which stored values `history` shows: those of the metrics asked for (all
// when none is) that name one of the artifacts asked for among their
// artifacts or those their run was made for (all when none is). A metric or
// an artifact asked for that no stored row names is refused, as a run
// refuses a metric the bundle does not publish.
class HistoryFilter {
public:
    HistoryFilter(const std::vector<std::string>& metrics, const std::vector<std::string>& artifacts);

    bool keeps(const StoredResult& result) const;

    // Notes the names that `result`, a row of the store, holds: those asked
    // for, and for the suggestion of a misspelt one every other.
    void note(const StoredResult& result);
    // Whether every metric and artifact asked for is named by a row noted.
    bool foundAll() const;
    // Throws a usage error for the first metric, then artifact, asked for
    // that no row noted names, with the nearest name that one does.
    void requireFound() const;

private:
    // As given, for the order of the checks, and as sets to look them up.
    std::vector<std::string> askedMetrics_;
    std::vector<std::string> askedArtifacts_;
    std::set<std::string> metrics_;
    std::set<std::string> artifacts_;
    // The names of the rows noted, each kept only when that kind is asked
    // for.
    std::set<std::string> knownMetrics_;
    std::set<std::string> knownArtifacts_;
};

} // namespace qddash
