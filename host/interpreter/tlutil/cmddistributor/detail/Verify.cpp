/*
 * Guards the conversion of an interpreter function's outputs to C++ values. One check compares the
 * number of outputs with the number needed; the other looks at a single output's class and element
 * count. Both return nothing on success and throw std::runtime_error on failure.
 */
#include "host/interpreter/tlutil/cmddistributor/detail/Verify.hpp"

#include "host/interpreter/matrix/txArray.hpp"

#include <stdexcept>
#include <string>

namespace tlutil::cmddistributor::detail {

void verifyMinimumOutputSize(std::size_t minimum, std::size_t actual)
{
    // More outputs than the minimum are accepted, and a minimum of 0 accepts every count.
    if (actual < minimum) {
        throw std::runtime_error("The function returned " + std::to_string(actual) + " output(s); at least "
                                 + std::to_string(minimum) + " expected.");
    }
}

void verifyTxArrayTypeAndSize(const txArray* array, const txArray* charArray, const std::type_info& type,
                              std::size_t minimumSize, std::size_t maximumSize)
{
    // Must come first, since the class and size are read through this pointer below.
    if (array == nullptr) {
        throw std::runtime_error("The function returned a null output.");
    }
    const char* name = matrix::className(array->getClassID());
    bool accepted = false;
    if (type == typeid(std::u16string)) {
        // The caller's charArray has to be the very same pointer, so a null or different charArray
        // is rejected even for a character array.
        accepted = charArray == array && array->getClassID() == txClassID::Char;
    } else if (type == typeid(double)) {
        accepted = array->getClassID() == txClassID::Double;
    } else {
        throw std::runtime_error(std::string("Conversion of an output to type ") + type.name() + " is not supported.");
    }
    if (!accepted) {
        throw std::runtime_error(std::string("An output of class ") + name + " cannot be converted to "
                                 + (type == typeid(double) ? "double" : "text") + ".");
    }
    // Both bounds are inclusive: with a range of 1 to 1, an array of 3 elements or of none throws.
    const std::size_t size = array->getNumberOfElements();
    if (size < minimumSize || size > maximumSize) {
        throw std::runtime_error(std::string("An output of class ") + name + " with " + std::to_string(size)
                                 + " elements is outside the accepted size range " + std::to_string(minimumSize)
                                 + " to " + std::to_string(maximumSize) + ".");
    }
}

} // namespace tlutil::cmddistributor::detail
