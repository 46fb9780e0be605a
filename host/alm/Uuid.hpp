#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace alm {

// A 16-byte universally unique identifier.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    Uuid() : bytes_ {} { }
    explicit Uuid(const Bytes& bytes) : bytes_(bytes) { }

    // Parses 32 hexadecimal digits; dashes anywhere between them are ignored.
    // Throws std::invalid_argument naming what is wrong.
    static Uuid fromString(std::string_view text);
    // A UUID derived from `name` alone: the same name gives the same UUID in
    // every run (version 8, name-based).
    static Uuid fromName(std::string_view name);

    const Bytes& bytes() const { return bytes_; }
    // Lower-case 8-4-4-4-12 form.
    std::string toString() const;

    friend bool operator==(const Uuid& a, const Uuid& b) { return a.bytes_ == b.bytes_; }
    friend bool operator!=(const Uuid& a, const Uuid& b) { return !(a == b); }

private:
    Bytes bytes_;
};

// The modelling framework's UUID hasher.
struct UuidHasher {
    std::size_t operator()(const Uuid& uuid) const noexcept;
};

} // namespace alm
