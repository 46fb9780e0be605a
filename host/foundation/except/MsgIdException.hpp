#pragma once

#include "host/foundation/except/MessageID.hpp"

#include <stdexcept>

namespace foundation::core::except {

// An error that carries a message identifier; what() is the rendered message.
class MsgIdException : public std::runtime_error {
public:
    explicit MsgIdException(MessageID id);

    const MessageID& getMessageID() const noexcept { return id_; }

private:
    MessageID id_;
};

} // namespace foundation::core::except
