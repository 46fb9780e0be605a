// InterpreterSession::call: the answer reaches the caller whether a worker
// or the calling thread made it, callers on many threads each get their own,
// and the interpreter's error reaches the caller unchanged.

#include "dashboard/run/InterpreterSession.hpp"

#include "host/interpreter/cmddistributor/RuntimeException.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const char* const function = "test.echo";

std::u16string echo(const std::u16string& argument)
{
    return u"<" + argument + u">";
}

class InterpreterSessionTest : public testing::TestWithParam<bool> { };

TEST_P(InterpreterSessionTest, EachCallerGetsItsOwnAnswer)
{
    qddash::InterpreterSession session(2);
    session.registerTextFunction(function, echo, GetParam());
    constexpr int callers = 8;
    constexpr int callsEach = 200;
    std::vector<int> wrong(callers, 0);
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&session, &wrong, caller] {
            for (int call = 0; call < callsEach; ++call) {
                const std::u16string argument(static_cast<std::size_t>(caller + 1),
                                              static_cast<char16_t>(u'a' + call % 26));
                if (session.call(function, argument) != echo(argument)) {
                    ++wrong[caller];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(callers, 0));
}

TEST_P(InterpreterSessionTest, TheInterpretersErrorReachesTheCaller)
{
    qddash::InterpreterSession session(1);
    session.registerTextFunction(
        function,
        [](const std::u16string&) -> std::u16string {
            throw cmddistributor::RuntimeException(tlutil::cmddistributor::Failed, "No answer here.", "test:NoAnswer",
                                                   function, {}, {}, false, {});
        },
        GetParam());
    try {
        session.call(function, u"x");
        FAIL() << "the call returned";
    } catch (const cmddistributor::RuntimeException& error) {
        EXPECT_STREQ(error.what(), "No answer here.");
    }
}

// false: answered on a worker; true: a function of data, answered on the
// calling thread.
INSTANTIATE_TEST_SUITE_P(Answers, InterpreterSessionTest, testing::Bool());

} // namespace
