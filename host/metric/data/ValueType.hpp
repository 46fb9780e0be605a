#pragma once

#include <cstdint>

namespace metric::data {

// The value types of metric results. Other numbers may reach an algorithm
// from results made elsewhere; the underlying type holds them.
enum class ValueType : std::uint32_t {
    Double = 1,
    DoubleVector = 2,
    Uint64 = 3,
    Uint64Vector = 4,
    Fraction = 5,
    String = 6,
    Distribution = 7,
    INVALID = 999,
};

} // namespace metric::data
