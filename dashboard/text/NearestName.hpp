#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qddash {

// The name nearest to a mistyped word among names offered one at a time,
// for a "did you mean" in a message: only one close enough to be a slip (a
// third of the word's length, at least one edit), the first of equally near
// ones, and none where the word is itself among them. Its cost is bounded
// whatever the names' lengths: a word longer than `maxCompared` bytes is
// offered nothing, a name whose length alone puts it too far is passed over
// at once, and a comparison ends as soon as it cannot come near enough.
class NearestName {
public:
    // As long as a message quotes a name whole.
    static constexpr std::size_t maxCompared = 64;

    explicit NearestName(std::string_view word);

    // Weighs `name` against the nearest so far.
    void offer(std::string_view name);
    // The nearest name offered, if one is near and the word was not offered.
    std::optional<std::string> nearest() const;

    // The number of single-character insertions, deletions, substitutions
    // and swaps of neighbours that turn `a` into `b` (optimal string
    // alignment), where it is at most `bound`; `bound` + 1 otherwise. Both
    // at most `maxCompared` + `maxCompared` / 3 bytes long.
    static std::size_t distanceWithin(std::string_view a, std::string_view b, std::size_t bound);

private:
    static constexpr std::size_t maxLength = maxCompared + maxCompared / 3;

    std::string_view word_;
    bool known_ = false;
    std::size_t allowed_;
    std::string_view best_;
    std::optional<std::size_t> bestDistance_;
};

// The name among `known` nearest to `word` (NearestName).
std::optional<std::string> nearestName(std::string_view word, const std::vector<std::string>& known);

} // namespace qddash
