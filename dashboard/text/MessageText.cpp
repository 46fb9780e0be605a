/*
 * Builds small pieces of message text: a spelling hint that relies on nearestName(), a joined list
 * and a counted noun.
 */
#include "dashboard/text/MessageText.hpp"

#include "dashboard/text/NearestName.hpp"

namespace qddash {

std::string didYouMean(std::string_view word, const std::vector<std::string>& known)
{
    const std::optional<std::string> nearest = nearestName(word, known);
    return nearest ? " (did you mean \"" + *nearest + "\"?)" : std::string();
}

std::string listed(const std::vector<std::string>& words, std::string_view conjunction)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i != 0) {
            // The conjunction replaces the comma before the last word: two words give "a or b",
            // one stands alone and none gives an empty text.
            text += i + 1 == words.size() ? " " + std::string(conjunction) + " " : std::string(", ");
        }
        text += words[i];
    }
    return text;
}

std::string counted(std::size_t count, std::string_view noun)
{
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

} // namespace qddash
