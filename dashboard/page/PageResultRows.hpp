#pragma once

#include "dashboard/sink/ReportSink.hpp"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

namespace qddash {

// A run page's results as one list of numbers (writePageNumbers), laid out
// so that the common ones are small, and read back by `resultRows` in
// assets/codec.js. For each row: its metric; its value plus 1, or 0 for a
// value kept apart under the row's number in "bigValues" (a list, or a
// count too large); the count of its artifacts and each as its node plus
// 1, 0 for the empty artifact; then 0 when it was run for the same
// artifacts, else the count of those plus 1 and each.
class PageResultRows {
public:
    void add(std::uint32_t metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
             const std::vector<NodeIndex>& forArtifacts);
    std::size_t getCount() const { return count_; }

    // The members "rows" and "bigValues", each followed by a comma.
    void write(std::ostream& out) const;

private:
    // Their count plus `countOffset`, then each node plus 1 (0: none).
    void addNodes(const std::vector<NodeIndex>& nodes, std::uint32_t countOffset);

    std::vector<std::uint32_t> numbers_;
    std::vector<std::pair<std::size_t, ResultValue>> bigValues_;
    std::size_t count_ = 0;
};

} // namespace qddash
