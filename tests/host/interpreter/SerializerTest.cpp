// Serialized interpreter arrays: what goes in comes out, malformed bytes are refused with a
// clear error instead of being read past their end, and neither direction runs without the
// array lock.
#include "host/interpreter/cmddistributor/detail/Serializer.hpp"
#include "host/interpreter/matrix/txArray.hpp"
#include "host/interpreter/tlutil/cmddistributor/LockBFLHelper.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using cmddistributor::detail::ByteVector;
namespace detail = cmddistributor::detail;
using tlutil::cmddistributor::LockBFLHelper;

// Builds arrays with the matrix functions, or byte vectors by hand, runs them through
// serializeTxArrays() and deserializeTxArrays(), and checks the arrays or the error text that
// comes out. header() and nestedCells() write the byte layout themselves, so that a malformed row
// can break a chosen field. Both directions need a LockBFLHelper alive in the calling scope: the
// first two tests open with one, and the last shows the refusal without it.
TEST(Serializer, RoundTripKeepsClassesDimensionsAndAbsentElements)
{
    LockBFLHelper lock;
    txArray* cell = matrix::createCell(2, 2);
    matrix::setCell(cell, 0, matrix::create(u"\u00e9t\u00e9", 3));
    matrix::setCell(cell, 1, matrix::createDouble(-0.5));
    txArray* inner = matrix::createCell(1, 1);
    matrix::setCell(inner, 0, matrix::create(u"", 0));
    matrix::setCell(cell, 3, inner); // element 2 stays absent
    std::vector<txArray*> arrays {cell, nullptr, matrix::create(u"x", 1)};

    std::vector<txArray*> back = detail::deserializeTxArrays(detail::serializeTxArrays(arrays));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1], nullptr);
    EXPECT_EQ(matrix::get_ustring(back[2]), u"x");
    const txArray* copy = back[0];
    ASSERT_EQ(copy->getClassID(), txClassID::Cell);
    EXPECT_EQ(copy->getDims(), (std::vector<std::size_t> {2, 2}));
    EXPECT_EQ(matrix::get_ustring(copy->cells()[0]), u"\u00e9t\u00e9");
    EXPECT_EQ(copy->cells()[1]->reals(), std::vector<double> {-0.5});
    EXPECT_EQ(copy->cells()[2], nullptr);
    ASSERT_EQ(copy->cells()[3]->getClassID(), txClassID::Cell);
    // An empty text is a real array of one row and no columns, unlike the absent element above,
    // which comes back as a null pointer.
    EXPECT_EQ(copy->cells()[3]->cells()[0]->getDims(), (std::vector<std::size_t> {1, 0}));
    // Both vectors hold a null pointer at index 1, so the call has to accept null elements. It
    // also empties the vector it is given, as the last check shows.
    detail::nullSafeTxVecDestroy(back);
    detail::nullSafeTxVecDestroy(arrays);
    EXPECT_TRUE(arrays.empty());
}

// Writes what precedes an array's contents: a byte 1, the class byte, the number of dimensions in
// 4 bytes and each dimension in 8. Two dimensions therefore take 2 + 4 + 16 = 22 bytes.
ByteVector header(std::uint8_t classID, const std::vector<std::uint64_t>& dims)
{
    ByteVector bytes {1, classID};
    for (int i = 0; i < 4; ++i) {
        // The cast keeps the low eight bits of the shifted value, so the low byte comes first: a
        // size of 2 is written as 2, 0, 0, 0.
        bytes.push_back(static_cast<std::uint8_t>(dims.size() >> (8 * i)));
    }
    for (std::uint64_t dim : dims) {
        for (int i = 0; i < 8; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(dim >> (8 * i)));
        }
    }
    return bytes;
}

// Puts one 1-by-1 header directly after another, so that each array is the sole element of the one
// before it. A depth of 100 gives 100 * 22 + 1 = 2201 bytes.
ByteVector nestedCells(int depth)
{
    ByteVector bytes;
    for (int i = 0; i < depth; ++i) {
        ByteVector level = header(1, {1, 1});
        bytes.insert(bytes.end(), level.begin(), level.end());
    }
    bytes.push_back(0);
    return bytes;
}

// One refused input. The error field is a fragment that the message must contain, not the whole
// message.
struct Malformed {
    const char* why;
    ByteVector bytes;
    const char* error;
};

// Lets testing::PrintToString() label a row with its reason instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const Malformed& row)
{
    return out << row.why;
}

TEST(Serializer, MalformedBytesAreRefused)
{
    LockBFLHelper lock;
    ByteVector truncatedText = header(4, {1, 3});
    // The header announces three UTF-16 units, which take six bytes, but three bytes follow: one
    // whole unit and half of the next.
    truncatedText.insert(truncatedText.end(), {'a', 0, 'b'});
    ByteVector trailing = header(4, {1, 0});
    // Dimensions 1 by 0 call for no contents, so this byte is left over once the array has been
    // read.
    trailing.push_back(7);
    // The two element-count rows differ in where they fail: 2^40 * 2^20 = 2^60 fits in 64 bits but
    // is far more than the data holds, while 2^40 * 2^40 = 2^80 does not fit at all.
    const Malformed rows[] = {
        {"empty vector", {}, "truncated"},
        {"text cut short", truncatedText, "truncated"},
        {"bytes after the array", trailing, "trailing"},
        {"unknown class", header(9, {1, 1}), "unknown array class 9"},
        {"dimension count beyond the data", {1, 4, 0xff, 0xff, 0xff, 0xff}, "dimension count"},
        {"element count beyond the data", header(6, {1ull << 40, 1ull << 20}), "exceeds the data"},
        {"element count overflowing", header(6, {1ull << 40, 1ull << 40}), "overflows"},
        {"cells nested too deep", nestedCells(100), "nested deeper"},
    };
    for (const Malformed& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row));
        // A good vector first: it is destroyed when the second is refused.
        std::vector<ByteVector> input = detail::serializeTxArrays(std::vector<txArray*> {nullptr});
        input.push_back(row.bytes);
        try {
            detail::deserializeTxArrays(input);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            // Vectors are counted from zero in the message, so the malformed one, added second, is
            // vector 1.
            EXPECT_THAT(error.what(), testing::HasSubstr("deserializeTxArrays: vector 1"));
            EXPECT_THAT(error.what(), testing::HasSubstr(row.error));
        }
    }
}

TEST(Serializer, RefusesToRunWithoutTheArrayLock)
{
    std::vector<ByteVector> bytes;
    {
        // This lock ends with the inner block. The bytes made under it are well formed, which
        // leaves the missing lock as the reason for the refusal below.
        LockBFLHelper lock;
        bytes = detail::serializeTxArrays(std::vector<txArray*> {nullptr});
    }
    try {
        detail::serializeTxArrays(std::vector<txArray*> {nullptr});
        ADD_FAILURE() << "serialized without the lock";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "serializeTxArrays: the interpreter array lock is not held.");
    }
    try {
        detail::deserializeTxArrays(bytes);
        ADD_FAILURE() << "deserialized without the lock";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "deserializeTxArrays: the interpreter array lock is not held.");
    }
}

} // namespace
