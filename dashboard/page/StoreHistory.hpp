#pragma once

#include "dashboard/store/RunStore.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace qddash {

// Writes the history page of `store` to `out`: its runs oldest first, or
// only those labelled one of `labels` when any are given, with the last
// difference between the last two of them. Throws a DashboardError: a
// usage error naming a label that no run has, a store error when the store
// cannot be read.
void writeStoreHistoryPage(RunStore& store, const std::vector<std::string>& labels, std::ostream& out);

} // namespace qddash
