/*
 * Writes one metric's chart data from counts kept per distinct value. Few values get a bar each;
 * more are gathered into ranges, which are laid out empty and then filled in one pass. The bounds
 * and the filling rely on the map's ascending order.
 */
#include "dashboard/page/ValueDistribution.hpp"

#include "dashboard/page/PageJson.hpp"

#include <vector>

namespace qddash {

void ValueDistribution::write(std::ostream& out, std::optional<std::uint64_t> limit) const
{
    if (counts_.empty()) {
        out << R"({"min":null,"max":null,"bars":[]})";
        return;
    }
    struct Bar {
        std::uint64_t low;
        std::uint64_t high;
        std::uint64_t count;
    };
    std::vector<Bar> bars;
    const std::uint64_t low = counts_.begin()->first;
    const std::uint64_t high = counts_.rbegin()->first;
    if (counts_.size() <= maxBars) {
        for (const auto& [value, count] : counts_) {
            bars.push_back(Bar {value, value, count});
        }
    } else {
        // Equal ranges, empty ones too, so that the bars make an axis; the
        // arithmetic stays within 64 bits over the whole range.
        const std::uint64_t width = (high - low) / maxBars + 1;
        for (std::uint64_t from = low;; from += width) {
            // Compares distances because from + width could wrap near the top of 64 bits. The last
            // range is cut at high, which ends the loop.
            const std::uint64_t to = high - from > width - 1 ? from + (width - 1) : high;
            // A limit of 7 splits the range 5-9 into 5-7 and 8-9. A limit at the range's end needs
            // no split, and one below it can be raised by 1 without overflow.
            if (limit && from <= *limit && *limit < to) {
                bars.push_back(Bar {from, *limit, 0});
                bars.push_back(Bar {*limit + 1, to, 0});
            } else {
                bars.push_back(Bar {from, to, 0});
            }
            if (to == high) {
                break;
            }
        }
        // Both in order: each value falls in the first bar that reaches it.
        std::size_t bar = 0;
        for (const auto& [value, count] : counts_) {
            // The last bar ends at high, the greatest value, so this cannot run past the bars.
            while (bars[bar].high < value) {
                ++bar;
            }
            bars[bar].count += count;
        }
    }
    out << "{\"min\":";
    writePageCount(out, low);
    out << ",\"max\":";
    writePageCount(out, high);
    out << ",\"bars\":[";
    for (std::size_t i = 0; i < bars.size(); ++i) {
        out << (i == 0 ? "[" : ",[");
        writePageCount(out, bars[i].low);
        out << ',';
        writePageCount(out, bars[i].high);
        out << ',' << bars[i].count << ']';
    }
    out << "]}";
}

} // namespace qddash
