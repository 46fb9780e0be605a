#pragma once

#include "cppmicroservices/GlobalConfig.h"

#include <cstdint>
#include <utility>

namespace cppmicroservices {

// Identifies one added listener, for RemoveListener. Move-only, so that a
// listener is removed through one token at most.
class ListenerToken {
public:
    ListenerToken() = default;
    explicit ListenerToken(std::uint64_t id) : id_(id) { }
    ListenerToken(const ListenerToken&) = delete;
    ListenerToken& operator=(const ListenerToken&) = delete;
    ListenerToken(ListenerToken&& other) noexcept : id_(std::exchange(other.id_, 0)) { }
    ListenerToken& operator=(ListenerToken&& other) noexcept
    {
        id_ = std::exchange(other.id_, 0);
        return *this;
    }
    ~ListenerToken() = default;
    explicit operator bool() const { return id_ != 0; }
    std::uint64_t Id() const { return id_; }

private:
    std::uint64_t id_ = 0;
};

} // namespace cppmicroservices
