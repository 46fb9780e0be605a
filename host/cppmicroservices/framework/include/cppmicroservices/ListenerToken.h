#pragma once

#include "cppmicroservices/GlobalConfig.h"

#include <cstdint>

namespace cppmicroservices {

// Identifies one added listener, for RemoveListener.
class ListenerToken {
public:
    ListenerToken() = default;
    explicit ListenerToken(std::uint64_t id) : id_(id) { }
    explicit operator bool() const { return id_ != 0; }
    std::uint64_t Id() const { return id_; }

private:
    std::uint64_t id_ = 0;
};

} // namespace cppmicroservices
