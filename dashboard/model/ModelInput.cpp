/*
 * Locates recently handed-out characters and consumes white space on behalf of next.
 */
#include "dashboard/model/ModelInput.hpp"

namespace qddash {

ModelInput::ModelInput(const char* data, std::size_t size) : next_(data), end_(data + size)
{
}

ModelInput::Position ModelInput::positionOf(std::size_t count) const
{
    const std::size_t index = count == 0 ? 0 : count - 1;
    // Outside the last two, the current position stands in: with five handed out, count 4 uses
    // slot 1, count 3 falls back.
    if (index + 2 < handed_ || index >= handed_) {
        return position_;
    }
    return starts_[index & 1U];
}

void ModelInput::skipWhitespace()
{
    while (next_ != end_ && isWhitespace(static_cast<unsigned char>(*next_))) {
        advance(static_cast<unsigned char>(*next_++));
    }
    skipping_ = false;
}

} // namespace qddash
