// Many callers at once through one distributor with several workers: every caller receives
// exactly its own answer, or exactly its own error. Run under ThreadSanitizer by the
// concurrency label.
#include "bridge/InterpreterFunction.hpp"

#include "host/interpreter/cmddistributor/CmdDistributor.hpp"
#include "host/interpreter/tvm/Factory.hpp"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

const char* const function = "metric.internal.getPVScript";

// Under ThreadSanitizer every rethrow through boost::rethrow_exception leaves a frame on the
// sanitizer's shadow stack, so its memory grows with the square of the errors a thread sees
// (some 20 GB for the full run). A few hundred errors per caller still meet every race: it
// reports accesses that nothing orders whether or not they happen to collide.
#if defined(__SANITIZE_THREAD__)
constexpr int errorCallsEach = 250;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int errorCallsEach = 250;
#else
constexpr int errorCallsEach = 20000;
#endif
#else
constexpr int errorCallsEach = 20000;
#endif

// Runs `callsEach` calls on each of `callers` threads against a distributor with four workers;
// `check` says whether one call with its argument went as it should.
template <typename Check>
int countWrongCalls(const boost::shared_ptr<cmddistributor::CmdDistributor>& distributor, int callers, int callsEach,
                    Check check)
{
    auto vm = std::make_shared<tvm::TVM>(distributor);
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&, caller] {
            tvm::Factory::CurrentTVMScope current(vm);
            for (int call = 0; call < callsEach; ++call) {
                const std::string key = std::to_string(caller) + "/" + std::to_string(call);
                if (!check(std::u16string(key.begin(), key.end()), call)) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return wrong.load();
}

TEST(InterpreterStress, EveryCallerReceivesItsOwnAnswer)
{
    constexpr int callers = 16;
    constexpr int callsEach = 10000;
    auto distributor = boost::make_shared<cmddistributor::CmdDistributor>(4);
    distributor->registerTextFunction(function,
                                      [](const std::u16string& argument) { return u"answer to " + argument; });
    const int wrong = countWrongCalls(distributor, callers, callsEach, [](const std::u16string& argument, int) {
        try {
            return metric::callInterpreterFunction(function, argument) == u"answer to " + argument;
        } catch (...) {
            return false;
        }
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(distributor->requestsRun(), static_cast<std::size_t>(callers * callsEach));
}

// The function fails with a standard error that names its argument; every caller must receive
// that error with its exact class and message, whether the distributor starts the delegate
// before or after it delivers. The classes alternate so that two neighbouring calls differ.
// 8 callers make 20,000 calls each (fewer under ThreadSanitizer, see errorCallsEach).
TEST(InterpreterStress, EveryCallerReceivesItsOwnStandardError)
{
    constexpr int callers = 8;
    constexpr int callsEach = errorCallsEach;
    for (const bool startBeforeDelivery : {false, true}) {
        SCOPED_TRACE(startBeforeDelivery ? "start before delivery" : "delivery before start");
        auto distributor = boost::make_shared<cmddistributor::CmdDistributor>(4);
        cmddistributor::CmdDistributor::Behaviour behaviour;
        behaviour.startBeforeDelivery = startBeforeDelivery;
        distributor->setBehaviour(behaviour);
        distributor->registerTextFunction(function, [](const std::u16string& argument) -> std::u16string {
            const std::string message(argument.begin(), argument.end());
            if (message.back() % 2 == 0) {
                throw std::out_of_range(message);
            }
            throw std::runtime_error(message);
        });
        const int wrong
            = countWrongCalls(distributor, callers, callsEach, [](const std::u16string& argument, int call) {
                  const std::string message(argument.begin(), argument.end());
                  const std::type_info& expected
                      = call % 2 == 0 ? typeid(std::out_of_range) : typeid(std::runtime_error);
                  try {
                      metric::callInterpreterFunction(function, argument);
                  } catch (const std::exception& error) {
                      return typeid(error) == expected && std::strcmp(error.what(), message.c_str()) == 0;
                  } catch (...) {
                  }
                  return false;
              });
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(distributor->requestsRun(), static_cast<std::size_t>(callers * callsEach));
    }
}

} // namespace
