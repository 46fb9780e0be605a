#pragma once

#include <cstdint>
#include <ostream>

namespace foundation::msg_svc::exchange {

// Identifies one message exchange (an interpreter request). Every default-constructed value is
// new to the process; copies compare equal.
class IDType {
public:
    IDType();

    std::uint64_t value() const { return value_; }

    friend bool operator==(const IDType& a, const IDType& b) { return a.value_ == b.value_; }
    friend bool operator!=(const IDType& a, const IDType& b) { return a.value_ != b.value_; }
    friend bool operator<(const IDType& a, const IDType& b) { return a.value_ < b.value_; }
    friend std::ostream& operator<<(std::ostream& out, const IDType& id) { return out << "exchange#" << id.value_; }

private:
    std::uint64_t value_;
};

} // namespace foundation::msg_svc::exchange
