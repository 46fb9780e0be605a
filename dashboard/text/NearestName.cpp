#include "dashboard/text/NearestName.hpp"

#include <algorithm>

namespace qddash {

NearestName::NearestName(std::string_view word) : word_(word), allowed_(std::max<std::size_t>(1, word.size() / 3))
{
}

void NearestName::offer(std::string_view name)
{
    if (name == word_) {
        known_ = true;
    }
    if (known_ || word_.size() > maxCompared) {
        return;
    }
    // Strictly nearer than the best so far, so that the first of equally
    // near names stays.
    const std::size_t bound = bestDistance_ ? *bestDistance_ - 1 : allowed_;
    const std::size_t apart = name.size() > word_.size() ? name.size() - word_.size() : word_.size() - name.size();
    if (apart > bound) {
        return;
    }
    const std::size_t distance = distanceWithin(word_, name, bound);
    if (distance <= bound) {
        best_ = name;
        bestDistance_ = distance;
    }
}

std::optional<std::string> NearestName::nearest() const
{
    if (known_ || !bestDistance_) {
        return std::nullopt;
    }
    return std::string(best_);
}

std::size_t NearestName::distanceWithin(std::string_view a, std::string_view b, std::size_t bound)
{
    // Three rows of the distance table (two back for a swap of neighbours),
    // each filled only within `bound` of its diagonal: a cell beyond it
    // cannot lie on a path of at most `bound` edits. Values above `bound`
    // are kept as `far`.
    const std::size_t far = bound + 1;
    std::array<std::array<std::size_t, maxLength + 2>, 3> rows {};
    std::array<std::size_t, maxLength + 2>* before = &rows[0];
    std::array<std::size_t, maxLength + 2>* last = &rows[1];
    std::array<std::size_t, maxLength + 2>* row = &rows[2];
    for (std::size_t j = 0; j <= b.size() + 1 && j < last->size(); ++j) {
        (*last)[j] = std::min(j, far);
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        const std::size_t low = i > bound ? i - bound : 1;
        const std::size_t high = std::min(b.size(), i + bound);
        std::array<std::size_t, maxLength + 2>& r = *row;
        const std::array<std::size_t, maxLength + 2>& up = *last;
        r[low - 1] = low == 1 ? std::min(i, far) : far;
        std::size_t least = r[low - 1];
        for (std::size_t j = low; j <= high; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            std::size_t d = std::min({up[j] + 1, r[j - 1] + 1, up[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d = std::min(d, (*before)[j - 2] + 1);
            }
            r[j] = std::min(d, far);
            least = std::min(least, r[j]);
        }
        r[high + 1] = far;
        // No row's least value is below the one's before it.
        if (least == far) {
            return far;
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return std::min((*last)[b.size()], far);
}

std::optional<std::string> nearestName(std::string_view word, const std::vector<std::string>& known)
{
    NearestName search(word);
    for (const std::string& name : known) {
        search.offer(name);
    }
    return search.nearest();
}

} // namespace qddash
