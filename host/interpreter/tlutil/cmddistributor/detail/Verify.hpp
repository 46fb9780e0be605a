#pragma once

#include <cstddef>
#include <typeinfo>

class txArray;

namespace tlutil::cmddistributor::detail {

// Returns when a function gave at least `minimum` outputs (`actual`); otherwise throws
// std::runtime_error naming both counts.
void verifyMinimumOutputSize(std::size_t minimum, std::size_t actual);

// Returns when `array` can become a value of `type` with between `minimumSize` and `maximumSize`
// elements; `charArray` is `array` when it is a character array and null otherwise. Supported
// types: std::u16string (needs a character array) and double (needs a double array). Throws
// std::runtime_error naming the array's class and size otherwise.
void verifyTxArrayTypeAndSize(const txArray* array, const txArray* charArray, const std::type_info& type,
                              std::size_t minimumSize, std::size_t maximumSize);

} // namespace tlutil::cmddistributor::detail
