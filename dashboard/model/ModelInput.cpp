#include "dashboard/model/ModelInput.hpp"

#include <unistd.h>

#include <cerrno>

namespace qddash {

ModelInput::ModelInput(const char* data, std::size_t size) : next_(data), end_(data + size)
{
}

ModelInput::ModelInput(int descriptor) : next_(nullptr), end_(nullptr), descriptor_(descriptor)
{
}

ModelInput::Position ModelInput::positionOf(std::size_t count) const
{
    const std::size_t index = count == 0 ? 0 : count - 1;
    if (index + 2 < handed_ || index >= handed_) {
        return position_;
    }
    return starts_[index & 1U];
}

void ModelInput::skipWhitespace()
{
    for (;;) {
        while (next_ != end_ && isWhitespace(static_cast<unsigned char>(*next_))) {
            advance(static_cast<unsigned char>(*next_++));
        }
        if (next_ != end_ || !refill()) {
            break;
        }
    }
    skipping_ = false;
}

bool ModelInput::refill()
{
    if (descriptor_ < 0) {
        return false;
    }
    for (;;) {
        const ssize_t n = ::read(descriptor_, buffer_.data(), buffer_.size());
        if (n > 0) {
            next_ = buffer_.data();
            end_ = next_ + n;
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error_ = errno;
        }
        descriptor_ = -1;
        return false;
    }
}

} // namespace qddash
