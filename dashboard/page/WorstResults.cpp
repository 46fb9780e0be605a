#include "dashboard/page/WorstResults.hpp"

#include "dashboard/pairing/RowSubject.hpp"
#include "dashboard/rows/ResultPeak.hpp"

#include <algorithm>

namespace qddash {
namespace {

// Worse first; the empty artifact (noNode, the largest index) last of equals.
bool worse(const WorstResults::Entry& a, const WorstResults::Entry& b)
{
    if (a.rank != b.rank) {
        return a.rank > b.rank;
    }
    return a.node != b.node ? a.node < b.node : a.row < b.row;
}

} // namespace

void WorstResults::add(std::size_t row, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                       const std::vector<NodeIndex>& forArtifacts)
{
    const std::uint64_t rank = peakOf(value);
    const NodeIndex* subject = subjectArtifact(artifacts, forArtifacts);
    const NodeIndex node = subject != nullptr ? *subject : noNode;
    // Most rows of a large model fall below the last kept one: one compare.
    if (entries_.size() == kept && !worse(Entry {rank, row, node, {}}, entries_.back())) {
        return;
    }
    Entry entry {rank, row, node, value};
    entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), entry, worse), std::move(entry));
    if (entries_.size() > kept) {
        entries_.pop_back();
    }
}

} // namespace qddash
