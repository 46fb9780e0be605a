/*
 * Reports where recently read characters lie and skips white space runs.
 */
#include "dashboard/text/JsonInput.hpp"

namespace qddash {

JsonInput::JsonInput(const char* data, std::size_t size) : next_(data), end_(data + size)
{
}

std::size_t JsonInput::offsetOf(std::size_t count) const
{
    const std::size_t index = count == 0 ? 0 : count - 1;
    if (index + 2 < handed_ || index >= handed_) {
        return offset_;
    }
    // With handed_ at 5, counts 4 and 5 use slots 1 and 0; count 3 gets offset_.
    return starts_[index & 1U];
}

void JsonInput::skipWhitespace()
{
    while (next_ != end_ && isWhitespace(static_cast<unsigned char>(*next_))) {
        ++next_;
        ++offset_;
    }
    skipping_ = false;
}

} // namespace qddash
