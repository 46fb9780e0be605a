// The interpreter's error survives transport through a Boost exception pointer as an exact copy,
// however it was thrown.
#include "host/interpreter/cmddistributor/RuntimeException.hpp"

#include <gtest/gtest.h>

#include <boost/exception_ptr.hpp>
#include <boost/throw_exception.hpp>

namespace {

using cmddistributor::RuntimeException;

// Throws one exception in two ways, carries it through boost::current_exception() and
// boost::rethrow_exception(), and compares what arrives with the original, getter by getter.
// sample() builds the original, with a nested cause that has its own stack and argument, and
// expectSame() does the comparing. The type must survive as well as the contents: a copy that lost
// its type lands in the catch-all and fails the test.
RuntimeException sample()
{
    RuntimeException cause(tlutil::cmddistributor::Interrupted, "cause", "tl:Cause", "g", {{"g.tl", "g", 1}}, {}, false,
                           {std::int16_t {-3}});
    return RuntimeException(tlutil::cmddistributor::Failed, "caf\xc3\xa9 failed", "tl:Failed", "f", {{"f.tl", "f", 9}},
                            {cause}, true, {std::u16string(u"arg"), 0.25, std::uint32_t {5}});
}

void expectSame(const RuntimeException& copy, const RuntimeException& original)
{
    EXPECT_EQ(copy.getExecutionStatus(), original.getExecutionStatus());
    EXPECT_STREQ(copy.what(), original.what());
    // The bytes c3 a9 in sample()'s message are UTF-8 for U+00E9, so 12 bytes become 11 UTF-16
    // units here.
    EXPECT_EQ(copy.GetUnicodeMessageTxt(), u"caf\u00e9 failed");
    EXPECT_EQ(copy.GetID(), original.GetID());
    EXPECT_EQ(copy.GetFuncName(), original.GetFuncName());
    EXPECT_EQ(copy.GetStack(), original.GetStack());
    EXPECT_EQ(copy.getFlag(), original.getFlag());
    EXPECT_TRUE(copy.GetArguments() == original.GetArguments());
    // ASSERT leaves the function on a wrong size, so the indexing below never touches an empty
    // list.
    ASSERT_EQ(copy.GetCauses().size(), 1u);
    EXPECT_EQ(copy.GetCauses()[0].GetStack(), original.GetCauses()[0].GetStack());
    EXPECT_TRUE(copy.GetCauses()[0].GetArguments() == original.GetCauses()[0].GetArguments());
}

TEST(RuntimeException, ArrivesAsAnExactCopyThroughAnExceptionPointer)
{
    const RuntimeException original = sample();
    const std::pair<const char*, std::function<void()>> throwers[] = {
        {"thrown plainly", [&] { throw original; }},
        {"thrown through boost::throw_exception", [&] { boost::throw_exception(original); }},
    };
    for (const auto& [how, thrower] : throwers) {
        SCOPED_TRACE(how);
        boost::exception_ptr transported;
        try {
            thrower();
        } catch (...) {
            transported = boost::current_exception();
        }
        try {
            boost::rethrow_exception(transported);
        } catch (const RuntimeException& copy) {
            expectSame(copy, original);
        } catch (...) {
            ADD_FAILURE() << "arrived as another type";
        }
    }
}

} // namespace
