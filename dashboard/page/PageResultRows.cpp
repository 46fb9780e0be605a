/*
 * Flattens result rows into one list of numbers, with the values that do not fit kept aside by row
 * number, and writes both as members of a JSON object.
 */
#include "dashboard/page/PageResultRows.hpp"

#include "dashboard/page/PageJson.hpp"
#include "dashboard/page/PageNumbers.hpp"

namespace qddash {
namespace {

// Values are written plus 1, so this is the largest that fits.
constexpr std::uint64_t largestInline = UINT32_MAX - 1;

} // namespace

void PageResultRows::add(std::uint32_t metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                         const std::vector<NodeIndex>& forArtifacts)
{
    numbers_.push_back(metric);
    const auto* count = std::get_if<std::uint64_t>(&value);
    if (count != nullptr && *count <= largestInline) {
        // A count of 4294967294 becomes 4294967295; one more would wrap to 0, the mark for a value
        // kept apart.
        numbers_.push_back(static_cast<std::uint32_t>(*count + 1));
    } else {
        numbers_.push_back(0);
        // `count_` is still this row's own number, counted from 0.
        bigValues_.emplace_back(count_, value);
    }
    addNodes(artifacts, 0);
    if (forArtifacts == artifacts) {
        numbers_.push_back(0);
    } else {
        // The offset keeps an empty list, written as 1, apart from the 0 that means the same
        // artifacts.
        addNodes(forArtifacts, 1);
    }
    ++count_;
}

void PageResultRows::addNodes(const std::vector<NodeIndex>& nodes, std::uint32_t countOffset)
{
    numbers_.push_back(static_cast<std::uint32_t>(nodes.size()) + countOffset);
    for (const NodeIndex n : nodes) {
        numbers_.push_back(n == noNode ? 0 : n + 1);
    }
}

void PageResultRows::write(std::ostream& out) const
{
    out << "\"rows\":";
    writePageNumbers(out, numbers_);
    out << ",\n\"bigValues\":{";
    for (std::size_t i = 0; i < bigValues_.size(); ++i) {
        out << (i == 0 ? "\"" : ",\"") << bigValues_[i].first << "\":";
        writePageValue(out, bigValues_[i].second);
    }
    out << "},\n";
}

} // namespace qddash
