#pragma once

#include "dashboard/sink/ReportSink.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qddash {

// The few worst results of one metric, for its card: the highest values
// (by their peak, peakOf), ties in file order of the artifact each
// is about, then in the order they came.
class WorstResults {
public:
    static constexpr std::size_t kept = 5;

    struct Entry {
        std::uint64_t rank = 0;
        std::size_t row = 0;
        // The artifact the result is about (subjectArtifact());
        // noNode for none.
        NodeIndex node = noNode;
        ResultValue value;
    };

    void add(std::size_t row, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
             const std::vector<NodeIndex>& forArtifacts);
    // The worst first.
    const std::vector<Entry>& getEntries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

} // namespace qddash
