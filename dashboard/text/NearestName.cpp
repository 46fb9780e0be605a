/*
 * Finds the known name that a mistyped word most likely meant. nearestName() measures the word
 * against the names with editDistance() and keeps the best one within a limit that grows with the
 * word.
 */
#include "dashboard/text/NearestName.hpp"

#include <algorithm>

namespace qddash {

std::size_t editDistance(std::string_view a, std::string_view b)
{
    // Three rows of the distance table: two back for a swap of neighbours.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> last(b.size() + 1);
    std::vector<std::size_t> row(b.size() + 1);
    // Turning an empty prefix of `a` into j characters of `b` takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) {
        last[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            // A swap costs one edit on top of the distance two characters back in both texts: "ab"
            // to "ba" is 1, not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        // Rotates the rows without copying; the oldest becomes `row` and is overwritten in the
        // next round.
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

std::optional<std::string> nearestName(std::string_view word, const std::vector<std::string>& known)
{
    const std::size_t allowed = std::max<std::size_t>(1, word.size() / 3);
    std::optional<std::string> best;
    // Starting one above the limit lets the strict comparison below enforce both the limit and the
    // first-wins rule. A word of 7 letters allows 2 edits.
    std::size_t bestDistance = allowed + 1;
    for (const std::string& name : known) {
        if (name == word) {
            return std::nullopt;
        }
        const std::size_t distance = editDistance(word, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace qddash
