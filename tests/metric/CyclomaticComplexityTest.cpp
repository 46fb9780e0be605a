// Cyclomatic complexity: aggregation of child counts, its wrap and its error.

#include "metric/CyclomaticComplexity.hpp"
#include "host/foundation/except/MsgIdException.hpp"
#include "host/metric/data/Uint64Value.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using metric::data::Result;
using metric::data::ValueType;

// Feeds lists of child results to CyclomaticComplexity::aggregate() and checks the value, its wrap
// at 2^64 and the error for child types it cannot add. The tables describe children as plain rows,
// and make() turns them into results with the same factory that aggregate() then uses for its own.
// The value is the sum of the counts and vector elements plus one, except that an empty list gives
// 0.
struct Child {
    ValueType type;
    std::vector<std::uint64_t> counts; // one count for Uint64, the vector for Uint64Vector
};

class CyclomaticComplexityTest : public ::testing::Test {
protected:
    // Children of types other than the two count types are created but left without a value, so
    // aggregate() has to refuse them by type. A Uint64 row needs at least one count, since at(0)
    // throws on an empty list.
    std::vector<Result> make(const std::vector<Child>& children)
    {
        std::vector<Result> out;
        for (const Child& c : children) {
            Result r = factory_->createResult(u"child", {}, c.type);
            if (c.type == ValueType::Uint64) {
                metric::data::setValue(r, c.counts.at(0));
            } else if (c.type == ValueType::Uint64Vector) {
                metric::data::setValue(r, c.counts);
            }
            out.push_back(r);
        }
        return out;
    }

    // Shared by the children and the aggregated result, so its created count includes both.
    std::shared_ptr<metric::data::InMemoryResultFactory> factory_
        = std::make_shared<metric::data::InMemoryResultFactory>();
    metric::CyclomaticComplexity cc_;
};

// Children and the value expected for them, after any wrap.
struct SumCase {
    const char* why;
    std::vector<Child> children;
    std::uint64_t expected;
};

TEST_F(CyclomaticComplexityTest, ValueIsOneMoreThanTheTotal)
{
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The third row is 3 + (1 + 2 + 4) + 1 = 11. In the fifth the counts add up to 2^64-1, and the
    // added one wraps that to 0. In the last, 2^64-1 + 5 wraps to 4, and one more makes 5.
    const SumCase cases[] = {
        {"no children: 0, not 1", {}, 0},
        {"one zero count", {{ValueType::Uint64, {0}}}, 1},
        {"a count and a vector", {{ValueType::Uint64, {3}}, {ValueType::Uint64Vector, {1, 2, 4}}}, 11},
        {"an empty vector adds nothing", {{ValueType::Uint64Vector, {}}}, 1},
        {"a total of 2^64-1 wraps to 0", {{ValueType::Uint64, {max - 1}}, {ValueType::Uint64Vector, {1}}}, 0},
        {"the sum itself wraps", {{ValueType::Uint64, {max}}, {ValueType::Uint64, {5}}}, 5},
    };
    for (const SumCase& c : cases) {
        const Result r = cc_.aggregate(factory_, {}, make(c.children));
        EXPECT_EQ(metric::data::getValue<std::uint64_t>(r), c.expected) << c.why;
        EXPECT_EQ(r->getAlgorithmID(), u"qdcomp.CyclomaticComplexity") << c.why;
        EXPECT_TRUE(r->getArtifacts().empty()) << c.why;
        EXPECT_EQ(r->getValue()->getType(), ValueType::Uint64) << c.why;
    }
}

// The typeName field is the name the error must give for the offending child, passed as the
// message's second argument.
struct ErrorCase {
    const char* why;
    std::vector<Child> children;
    std::u16string typeName;
};

TEST_F(CyclomaticComplexityTest, UnsupportedChildRaisesTheCatalogError)
{
    // A number with no named type is reported as "?". A valid child in front does not hide a bad
    // one behind it, and of two bad children the earlier is named, so INVALID wins over Fraction.
    const ErrorCase cases[] = {
        {"a Double child", {{ValueType::Double, {}}}, u"Double"},
        {"an unknown type number", {{static_cast<ValueType>(42), {}}}, u"?"},
        {"valid children, then a String", {{ValueType::Uint64, {2}}, {ValueType::String, {}}}, u"String"},
        {"the first bad child is named", {{ValueType::INVALID, {}}, {ValueType::Fraction, {}}}, u"INVALID"},
        {"Distribution", {{ValueType::Distribution, {}}}, u"Distribution"},
        {"DoubleVector", {{ValueType::DoubleVector, {}}}, u"DoubleVector"},
    };
    for (const ErrorCase& c : cases) {
        const std::vector<Result> children = make(c.children);
        // Taken after make(), so the children are already counted and the one further result is
        // aggregate()'s own.
        const std::size_t before = factory_->getCreatedCount();
        // Stays empty if nothing is thrown; the ASSERT below then ends the test before the pointer
        // access.
        std::optional<foundation::core::except::MessageID> id;
        try {
            cc_.aggregate(factory_, {}, children);
        } catch (const foundation::core::except::MsgIdException& e) {
            id = e.getMessageID();
        }
        ASSERT_TRUE(id.has_value()) << c.why;
        EXPECT_EQ(id->getCatalog(), "dashboard:aggregation") << c.why;
        EXPECT_EQ(id->getKey(), "UnsupportedDataType") << c.why;
        EXPECT_EQ(id->getArguments(), (std::vector<std::u16string> {u"qdcomp.CyclomaticComplexity", c.typeName}))
            << c.why;
        EXPECT_EQ(factory_->getCreatedCount(), before + 1) << "the result is made before the children are read";
    }
}

TEST_F(CyclomaticComplexityTest, ErrorMessageIsReadable)
{
    try {
        cc_.aggregate(factory_, {}, make({{ValueType::Double, {}}}));
        FAIL() << "no error";
    } catch (const foundation::core::except::MsgIdException& e) {
        // The text carries the same two arguments that the test above reads from the message ID:
        // the algorithm's identifier, then the type name.
        EXPECT_STREQ(e.what(),
                     "Algorithm \"qdcomp.CyclomaticComplexity\" cannot aggregate child results of value type "
                     "\"Double\".");
    }
}

} // namespace
