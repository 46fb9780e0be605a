#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The interpreter's array class enumeration (the values the interpreter uses).
enum class txClassID : int {
    Unknown = 0,
    Cell = 1,
    Struct = 2,
    Logical = 3,
    Char = 4,
    Double = 6,
};

// An interpreter array: a character array, a double array or a cell array whose elements are
// arrays of their own (an element may be absent). Arrays are made and destroyed through the
// functions in namespace matrix; a cell owns its elements.
class txArray {
public:
    txArray(txClassID classID, std::vector<std::size_t> dims);
    ~txArray();

    txArray(const txArray&) = delete;
    txArray& operator=(const txArray&) = delete;

    txClassID getClassID() const { return classID_; }
    const std::vector<std::size_t>& getDims() const { return dims_; }
    // The product of the dimensions.
    std::size_t getNumberOfElements() const;

    std::u16string& chars() { return chars_; }
    const std::u16string& chars() const { return chars_; }
    std::vector<double>& reals() { return reals_; }
    const std::vector<double>& reals() const { return reals_; }
    std::vector<txArray*>& cells() { return cells_; }
    const std::vector<txArray*>& cells() const { return cells_; }

private:
    txClassID classID_;
    std::vector<std::size_t> dims_;
    std::u16string chars_;
    std::vector<double> reals_;
    std::vector<txArray*> cells_;
};

namespace matrix {

// A new 1-by-`count` character array holding the code units at `units`; owned by the caller.
txArray* create(const char16_t* units, std::size_t count);
// A new 1-by-1 double array; owned by the caller.
txArray* createDouble(double value);
// A new `rows`-by-`columns` cell array whose elements are all absent; owned by the caller.
txArray* createCell(std::size_t rows, std::size_t columns);
// Puts `element` (may be null) at `index` of `cell`, which takes ownership and destroys what was
// there. Throws std::invalid_argument when `cell` is no cell or `index` is out of range.
void setCell(txArray* cell, std::size_t index, txArray* element);
// Destroys `array` and, for a cell, its elements. Null is ignored.
void destroy(const txArray* array);
// The text of a character array. Throws std::invalid_argument for a null or non-character array.
std::u16string get_ustring(const txArray* array);
// The class's name as the interpreter prints it ("cell", "char", ...).
const char* className(txClassID classID);

} // namespace matrix
