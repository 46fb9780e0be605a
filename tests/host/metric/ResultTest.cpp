// Result handles of the host's data model: identity of copies, typed access to values.
#include "host/metric/data/Result.hpp"
#include "host/metric/data/ResultFactory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

using metric::data::getValue;
using metric::data::InMemoryResultFactory;
using metric::data::Result;
using metric::data::ValueType;

// Creates results with an InMemoryResultFactory and uses the free functions setValue() and
// getValue() on them, to pin down how handles share a value and how its type is enforced. The type
// passed to createResult() decides which C++ type may be written or read later, and a value has to
// be set before it can be read.
TEST(Result, ACopyIsTheSameResult)
{
    InMemoryResultFactory factory;
    const Result result = factory.createResult(u"m", {}, ValueType::Uint64);
    const Result copy = result; // NOLINT(performance-unnecessary-copy-initialization): under test
    // Writes through the copy and reads through the original below; the unchanged count of 1 shows
    // that copying a handle creates no second result.
    metric::data::setValue(copy, 42);
    EXPECT_EQ(copy, result);
    EXPECT_EQ(getValue<std::uint64_t>(result), 42U);
    EXPECT_EQ(factory.getCreatedCount(), 1U);
}

TEST(Result, CountsAndVectorsRoundTrip)
{
    InMemoryResultFactory factory;
    const Result count = factory.createResult(u"m", {}, ValueType::Uint64);
    const Result counts = factory.createResult(u"m", {}, ValueType::Uint64Vector);
    // 2^64-1 has no exact double, so a detour through floating point would show here.
    metric::data::setValue(count, UINT64_MAX);
    metric::data::setValue(counts, std::vector<std::uint64_t> {3, 0, 7});
    EXPECT_EQ(getValue<std::uint64_t>(count), UINT64_MAX);
    EXPECT_EQ(getValue<std::vector<std::uint64_t>>(counts), (std::vector<std::uint64_t> {3, 0, 7}));
}

TEST(Result, WrongTypeAndUnsetValuesAreErrors)
{
    InMemoryResultFactory factory;
    const Result count = factory.createResult(u"m", {}, ValueType::Uint64);
    const Result text = factory.createResult(u"m", {}, ValueType::String);
    EXPECT_FALSE(count->getValue()->isSet());
    EXPECT_THROW(getValue<std::uint64_t>(count), std::logic_error);
    // The result is still unset, yet the error is the one for a wrong type: the type is judged
    // before the missing value.
    EXPECT_THROW(getValue<std::vector<std::uint64_t>>(count), std::invalid_argument);
    EXPECT_THROW(metric::data::setValue(text, 1), std::invalid_argument);
    EXPECT_EQ(text->getValue()->getType(), ValueType::String);
    EXPECT_THROW(
        Result {} -> getValue(), std::logic_error);
}

} // namespace
