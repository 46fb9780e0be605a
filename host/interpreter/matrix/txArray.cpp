/*
 * Makes, reads and destroys interpreter arrays, with cells forming a tree of owned raw pointers.
 * Deleting an array deletes everything below it, so an array may sit in only one cell slot at a
 * time and must not be destroyed separately while it is there.
 */
#include "host/interpreter/matrix/txArray.hpp"

#include <stdexcept>
#include <string>
#include <utility>

txArray::txArray(txClassID classID, std::vector<std::size_t> dims) : classID_(classID), dims_(std::move(dims))
{
}

txArray::~txArray()
{
    for (txArray* element : cells_) {
        delete element;
    }
}

std::size_t txArray::getNumberOfElements() const
{
    // Starting at 1 gives 6 for dimensions 2 and 3, 0 when one of them is 0, and 1 when there are
    // none.
    std::size_t count = 1;
    for (std::size_t dim : dims_) {
        count *= dim;
    }
    return count;
}

namespace matrix {

txArray* create(const char16_t* units, std::size_t count)
{
    auto* array = new txArray(txClassID::Char, {1, count});
    // With a count of 0 the pointer is not touched.
    if (count != 0) {
        array->chars().assign(units, count);
    }
    return array;
}

txArray* createDouble(double value)
{
    auto* array = new txArray(txClassID::Double, {1, 1});
    array->reals().push_back(value);
    return array;
}

txArray* createCell(std::size_t rows, std::size_t columns)
{
    auto* array = new txArray(txClassID::Cell, {rows, columns});
    // Absent elements are null, which delete ignores, so a partly filled cell can be destroyed.
    array->cells().assign(rows * columns, nullptr);
    return array;
}

void setCell(txArray* cell, std::size_t index, txArray* element)
{
    if (cell == nullptr || cell->getClassID() != txClassID::Cell) {
        // Ownership passes to this function even when it throws, so the caller must not destroy
        // the element after a failure.
        delete element;
        throw std::invalid_argument("matrix::setCell: the array is not a cell array");
    }
    if (index >= cell->cells().size()) {
        delete element;
        throw std::invalid_argument("matrix::setCell: index " + std::to_string(index) + " is out of range for "
                                    + std::to_string(cell->cells().size()) + " elements");
    }
    delete cell->cells()[index];
    cell->cells()[index] = element;
}

void destroy(const txArray* array)
{
    delete array;
}

std::u16string get_ustring(const txArray* array)
{
    if (array == nullptr) {
        throw std::invalid_argument("matrix::get_ustring: the array is null");
    }
    if (array->getClassID() != txClassID::Char) {
        throw std::invalid_argument(std::string("matrix::get_ustring: the array is of class ")
                                    + className(array->getClassID()) + ", not char");
    }
    return array->chars();
}

const char* className(txClassID classID)
{
    switch (classID) {
    case txClassID::Cell:
        return "cell";
    case txClassID::Struct:
        return "struct";
    case txClassID::Logical:
        return "logical";
    case txClassID::Char:
        return "char";
    case txClassID::Double:
        return "double";
    case txClassID::Unknown:
        break;
    }
    // Reached for Unknown and also for a number that matches no enumerator.
    return "unknown";
}

} // namespace matrix
