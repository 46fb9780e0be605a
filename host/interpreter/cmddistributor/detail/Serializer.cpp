/*
 * Turns interpreter arrays into flat byte vectors and back. Writing walks each array recursively
 * through putArray; reading gives each vector its own Reader, whose offset moves forward through
 * readUnsigned as readArray rebuilds the same layout. Writer and reader must change together,
 * since the bytes carry no version or total length. Input may be malformed, so counts are checked
 * against the bytes left before storage is sized from them, and a failure destroys what was built.
 */
#include "host/interpreter/cmddistributor/detail/Serializer.hpp"

#include "host/interpreter/matrix/txArray.hpp"
#include "host/interpreter/tlutil/cmddistributor/LockBFLHelper.hpp"

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace cmddistributor::detail {

namespace {

// Layout of one array: a presence byte (0 for null); then the class byte, a 32-bit dimension
// count, each dimension as 64 bits, and the elements: UTF-16 code units, doubles, or nested
// arrays for a cell. Integers are little-endian.
constexpr std::size_t maximumDepth = 64;

// Writes the lowest byte first; 258 in 4 bytes becomes 2, 1, 0, 0. Higher bytes that do not fit
// are dropped, so the width must cover the value.
void putUnsigned(ByteVector& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A 1-by-2 character array takes 26 bytes: 1 for presence, 1 for the class, 4 for the dimension
// count, 16 for two dimensions and 4 for two code units.
void putArray(ByteVector& out, const txArray* array)
{
    if (array == nullptr) {
        // The single 0 keeps an absent array's place, so cell elements and list positions survive
        // the round trip.
        out.push_back(0);
        return;
    }
    out.push_back(1);
    out.push_back(static_cast<std::uint8_t>(array->getClassID()));
    putUnsigned(out, array->getDims().size(), 4);
    for (std::size_t dim : array->getDims()) {
        putUnsigned(out, dim, 8);
    }
    switch (array->getClassID()) {
    case txClassID::Char:
        for (char16_t unit : array->chars()) {
            putUnsigned(out, unit, 2);
        }
        break;
    case txClassID::Double:
        for (double value : array->reals()) {
            std::uint64_t bits = 0;
            // Copies the bit pattern instead of converting the number, so fractions, infinities
            // and negative zero are kept exactly.
            std::memcpy(&bits, &value, sizeof bits);
            putUnsigned(out, bits, 8);
        }
        break;
    case txClassID::Cell:
        for (const txArray* element : array->cells()) {
            putArray(out, element);
        }
        break;
    default:
        throw std::runtime_error(std::string("serializeTxArrays: arrays of class ")
                                 + matrix::className(array->getClassID()) + " cannot be serialized");
    }
}

class Reader {
public:
    Reader(const ByteVector& bytes, std::size_t index) : bytes_(bytes), index_(index) { }

    std::unique_ptr<txArray> readArray(std::size_t depth)
    {
        // Bounds the recursion, since a nested cell can cost as few as 6 input bytes but takes a
        // stack frame. The outermost array has depth 0, so depth 64 is accepted and 65 fails.
        if (depth > maximumDepth) {
            fail("cells nested deeper than " + std::to_string(maximumDepth));
        }
        if (readUnsigned(1) == 0) {
            return nullptr;
        }
        const auto classID = static_cast<txClassID>(readUnsigned(1));
        if (classID != txClassID::Char && classID != txClassID::Double && classID != txClassID::Cell) {
            fail("unknown array class " + std::to_string(static_cast<int>(classID)));
        }
        const std::uint64_t dimCount = readUnsigned(4);
        // Each dimension takes 8 bytes: with 20 bytes left at most 2 can follow, so a larger count
        // is refused before the loop.
        if (dimCount > remaining() / 8) {
            fail("dimension count " + std::to_string(dimCount) + " exceeds the data");
        }
        std::vector<std::size_t> dims;
        std::uint64_t count = 1;
        for (std::uint64_t i = 0; i < dimCount; ++i) {
            const std::uint64_t dim = readUnsigned(8);
            // Tests by division because the product itself could wrap: for dimensions 2^32 and
            // 2^32 the limit is 2^32 - 1, below the count of 2^32. A zero dimension skips the
            // test, which would divide by zero, and makes the count 0.
            if (dim != 0 && count > std::numeric_limits<std::uint64_t>::max() / dim) {
                fail("element count overflows");
            }
            count *= dim;
            dims.push_back(static_cast<std::size_t>(dim));
        }
        // Every element takes at least one byte, so a count beyond the rest is malformed.
        if (count > remaining()) {
            fail("element count " + std::to_string(count) + " exceeds the data");
        }
        auto array = std::make_unique<txArray>(classID, std::move(dims));
        if (classID == txClassID::Char) {
            for (std::uint64_t i = 0; i < count; ++i) {
                array->chars().push_back(static_cast<char16_t>(readUnsigned(2)));
            }
        } else if (classID == txClassID::Double) {
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint64_t bits = readUnsigned(8);
                double value = 0;
                std::memcpy(&value, &bits, sizeof value);
                array->reals().push_back(value);
            }
        } else {
            // The slots start as null so that, if a nested read throws, destroying this array
            // deletes the elements read so far and passes over the rest.
            array->cells().assign(count, nullptr);
            for (std::uint64_t i = 0; i < count; ++i) {
                array->cells()[i] = readArray(depth + 1).release();
            }
        }
        return array;
    }

    void expectEnd()
    {
        // Leftover bytes mean the vector does not match the layout, so they are an error rather
        // than ignored.
        if (offset_ != bytes_.size()) {
            fail(std::to_string(bytes_.size() - offset_) + " trailing bytes");
        }
    }

private:
    std::size_t remaining() const { return bytes_.size() - offset_; }

    std::uint64_t readUnsigned(int count)
    {
        // Checking first keeps offset_ from passing the end, so remaining() cannot wrap below
        // zero.
        if (remaining() < static_cast<std::size_t>(count)) {
            fail("truncated");
        }
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            value |= static_cast<std::uint64_t>(bytes_[offset_++]) << (8 * i);
        }
        return value;
    }

    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error("deserializeTxArrays: vector " + std::to_string(index_) + ", byte "
                                 + std::to_string(offset_) + ": " + what);
    }

    const ByteVector& bytes_;
    std::size_t index_;
    std::size_t offset_ = 0;
};

void requireArrayLock(const char* operation)
{
    if (!tlutil::cmddistributor::LockBFLHelper::isHeldByThisThread()) {
        throw std::logic_error(std::string(operation) + ": the interpreter array lock is not held.");
    }
}

template <typename Arrays>
std::vector<ByteVector> serializeAll(const Arrays& arrays)
{
    requireArrayLock("serializeTxArrays");
    std::vector<ByteVector> out;
    out.reserve(arrays.size());
    for (const txArray* array : arrays) {
        ByteVector bytes;
        putArray(bytes, array);
        out.push_back(std::move(bytes));
    }
    return out;
}

} // namespace

std::vector<ByteVector> serializeTxArrays(const std::vector<txArray*>& arrays)
{
    return serializeAll(arrays);
}

std::vector<ByteVector> serializeTxArrays(const std::vector<const txArray*>& arrays)
{
    return serializeAll(arrays);
}

std::vector<txArray*> deserializeTxArrays(const std::vector<ByteVector>& bytes)
{
    requireArrayLock("deserializeTxArrays");
    std::vector<txArray*> arrays;
    arrays.reserve(bytes.size());
    try {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            Reader reader(bytes[i], i);
            // The unique_ptr holds the array until expectEnd has passed, so trailing bytes destroy
            // it too; the earlier reserve means push_back does not reallocate and lose the
            // released pointer.
            std::unique_ptr<txArray> array = reader.readArray(0);
            reader.expectEnd();
            arrays.push_back(array.release());
        }
    } catch (...) {
        nullSafeTxVecDestroy(arrays);
        throw;
    }
    return arrays;
}

void nullSafeTxVecDestroy(std::vector<txArray*>& arrays)
{
    for (txArray* array : arrays) {
        matrix::destroy(array);
    }
    arrays.clear();
}

void nullSafeTxConstVecDestroy(std::vector<const txArray*>& arrays)
{
    for (const txArray* array : arrays) {
        matrix::destroy(array);
    }
    arrays.clear();
}

} // namespace cmddistributor::detail
