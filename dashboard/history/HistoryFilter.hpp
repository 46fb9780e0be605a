#pragma once

#include "dashboard/store/StoredRun.hpp"

#include <set>
#include <string>
#include <vector>

namespace qddash {

// Which stored values `history` shows: those of the metrics asked for (all
// when none is) that name one of the artifacts asked for among their
// artifacts or those their run was made for (all when none is).
class HistoryFilter {
public:
    HistoryFilter(const std::vector<std::string>& metrics, const std::vector<std::string>& artifacts);

    bool keeps(const StoredResult& result) const;

private:
    std::set<std::string> metrics_;
    std::set<std::string> artifacts_;
};

} // namespace qddash
