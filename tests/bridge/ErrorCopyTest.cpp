// The copies in which errors cross to the waiting caller: which class and message each kind of
// error arrives with, and that every rethrow gives an object sharing nothing with another.
#include "bridge/ErrorCopy.hpp"

#include "host/interpreter/cmddistributor/RuntimeException.hpp"

#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <boost/exception/errinfo_api_function.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/thread/futures/future_error.hpp>
#include <boost/throw_exception.hpp>

#include <functional>
#include <future>
#include <ios>
#include <new>
#include <ostream>
#include <stdexcept>
#include <typeinfo>

namespace {

using cmddistributor::RuntimeException;

// Throws `raise`'s error and returns the copy made of it while it is handled.
boost::exception_ptr copyOf(const std::function<void()>& raise)
{
    try {
        raise();
    } catch (...) {
        // The copy has to be made inside the handler, because it is taken from the error being
        // handled at that moment.
        return cmddistributor::copyCurrentError();
    }
    // Reached when `raise` returns normally. ADD_FAILURE records the failure without leaving the
    // function, so an empty pointer still has to be returned.
    ADD_FAILURE() << "nothing raised";
    return {};
}

// The object a rethrow of `copy` throws, kept alive.
std::exception_ptr rethrown(const boost::exception_ptr& copy)
{
    try {
        boost::rethrow_exception(copy);
    } catch (...) {
        // Holding the caught object in a std::exception_ptr lets the tests inspect it after this
        // handler has ended.
        return std::current_exception();
    }
}

// Callers must keep `thrown` in a variable while they use the reference. An object that is not a
// std::exception passes through the handler and fails the test.
const std::exception& asStandard(const std::exception_ptr& thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
        return error; // the object lives as long as `thrown`
    }
}

// An error that copies itself and carries Boost error information.
struct Tagged : virtual std::exception, virtual boost::exception {
    const char* what() const noexcept override { return "tagged"; }
};

struct Row {
    const char* why;
    std::function<void()> raise;
    const std::type_info& arrives; // the exact class of the rethrown object
    // When this is empty the text is not compared; the class still is.
    std::string message;
};

// Lets testing::PrintToString name the row in a failure trace.
std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.why;
}

// The expected class is exact. overflow_error derives from runtime_error and must still arrive as
// overflow_error, not as its base. future_error is expected as its base logic_error, but with the
// text that future_error itself produced.
const Row rows[] = {
    {"interpreter error",
     [] { throw RuntimeException(tlutil::cmddistributor::Failed, "failed", "tl:F", "f", {}, {}, false, {}); },
     typeid(RuntimeException), "failed"},
    {"domain_error", [] { throw std::domain_error("d"); }, typeid(std::domain_error), "d"},
    {"invalid_argument", [] { throw std::invalid_argument("i"); }, typeid(std::invalid_argument), "i"},
    {"length_error", [] { throw std::length_error("l"); }, typeid(std::length_error), "l"},
    {"out_of_range", [] { throw std::out_of_range("o"); }, typeid(std::out_of_range), "o"},
    {"logic_error", [] { throw std::logic_error("g"); }, typeid(std::logic_error), "g"},
    {"runtime_error", [] { throw std::runtime_error("r"); }, typeid(std::runtime_error), "r"},
    {"range_error", [] { throw std::range_error("a"); }, typeid(std::range_error), "a"},
    {"overflow_error", [] { throw std::overflow_error("v"); }, typeid(std::overflow_error), "v"},
    {"underflow_error", [] { throw std::underflow_error("u"); }, typeid(std::underflow_error), "u"},
    {"ios_base::failure", [] { throw std::ios_base::failure("closed"); }, typeid(std::ios_base::failure),
     std::ios_base::failure("closed").what()},
    {"bad_alloc", [] { throw std::bad_alloc(); }, typeid(std::bad_alloc), std::bad_alloc().what()},
    {"bad_cast", [] { throw std::bad_cast(); }, typeid(std::bad_cast), std::bad_cast().what()},
    {"bad_typeid", [] { throw std::bad_typeid(); }, typeid(std::bad_typeid), std::bad_typeid().what()},
    {"bad_exception", [] { throw std::bad_exception(); }, typeid(std::bad_exception), std::bad_exception().what()},
    {"derived from a standard class: arrives as that class",
     [] { throw std::future_error(std::future_errc::no_state); }, typeid(std::logic_error),
     std::future_error(std::future_errc::no_state).what()},
    {"standard error thrown through Boost: arrives as the standard class",
     [] { boost::throw_exception(std::out_of_range("boosted")); }, typeid(std::out_of_range), "boosted"},
    {"other error that copies itself: an exact copy", [] { boost::throw_exception(boost::bad_any_cast()); },
     typeid(boost::wrapexcept<boost::bad_any_cast>), boost::bad_any_cast().what()},
    {"other standard exception", [] { throw std::bad_function_call(); }, typeid(boost::unknown_exception), ""},
    {"not an exception class", [] { throw 42; }, typeid(boost::unknown_exception), ""},
};

TEST(ErrorCopy, EachKindArrivesWithItsClassAndMessage)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row));
        const std::exception_ptr thrown = rethrown(copyOf(row.raise));
        const std::exception& error = asStandard(thrown);
        // typeid of a reference to a polymorphic object gives its dynamic class, so an object of a
        // derived class fails here although a catch clause for the expected class would accept it.
        EXPECT_EQ(typeid(error), row.arrives) << typeid(error).name();
        if (!row.message.empty()) {
            EXPECT_EQ(error.what(), row.message);
        }
    }
}

TEST(ErrorCopy, EveryRethrowOwnsItsMessageAndErrorInformation)
{
    // One copy is rethrown twice, and both objects are kept alive so that their addresses can be
    // compared.
    const boost::exception_ptr standard = copyOf([] { throw std::out_of_range("shared?"); });
    const std::exception_ptr first = rethrown(standard);
    const std::exception_ptr second = rethrown(standard);
    // This compares the two pointers, not the characters. Copies of a standard error may share one
    // reference-counted message, as they do in libstdc++; different addresses show that these two
    // do not.
    EXPECT_NE(asStandard(first).what(), asStandard(second).what());

    const boost::exception_ptr tagged
        = copyOf([] { boost::throw_exception(Tagged() << boost::errinfo_api_function("open")); });
    const std::exception_ptr one = rethrown(tagged);
    const std::exception_ptr two = rethrown(tagged);
    // The cast goes sideways from std::exception to boost::exception and throws std::bad_cast if
    // the rethrown object has lost its Boost part. get_error_info returns null when the
    // information is absent.
    const auto* oneInfo
        = boost::get_error_info<boost::errinfo_api_function>(dynamic_cast<const boost::exception&>(asStandard(one)));
    const auto* twoInfo
        = boost::get_error_info<boost::errinfo_api_function>(dynamic_cast<const boost::exception&>(asStandard(two)));
    // Fatal, because the next check dereferences oneInfo.
    ASSERT_TRUE(oneInfo != nullptr && twoInfo != nullptr);
    EXPECT_STREQ(*oneInfo, "open");
    // Both objects are alive, so different addresses mean that each has its own stored
    // information.
    EXPECT_NE(oneInfo, twoInfo);
}

TEST(ErrorCopy, CopiesAnExceptionPointerAndMakesABrokenPromise)
{
    // Boost's own pointer to a standard error carries the record that must not cross threads.
    boost::exception_ptr boosted;
    try {
        throw std::length_error("too long");
    } catch (...) {
        boosted = boost::current_exception();
    }
    // copyError works from a pointer, so unlike copyCurrentError it is called here after the
    // handler has ended.
    const std::exception_ptr copied = rethrown(cmddistributor::copyError(boosted));
    const std::exception& error = asStandard(copied);
    EXPECT_EQ(typeid(error), typeid(std::length_error));
    EXPECT_STREQ(error.what(), "too long");

    // The broken promise is an error pointer like the copies: rethrowing it gives the class that a
    // waiter on an abandoned Boost promise expects.
    EXPECT_THROW(boost::rethrow_exception(cmddistributor::brokenPromiseError()), boost::broken_promise);
}

} // namespace
