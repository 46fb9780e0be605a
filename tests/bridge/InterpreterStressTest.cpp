// Many callers at once through one distributor with several workers: every caller receives
// exactly its own answer. Run under ThreadSanitizer by the concurrency label.
#include "bridge/InterpreterFunction.hpp"

#include "host/interpreter/cmddistributor/CmdDistributor.hpp"
#include "host/interpreter/tvm/Factory.hpp"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(InterpreterStress, EveryCallerReceivesItsOwnAnswer)
{
    constexpr int callers = 16;
    constexpr int callsEach = 10000;
    auto distributor = boost::make_shared<cmddistributor::CmdDistributor>(4);
    distributor->registerTextFunction("metric.internal.getPVScript",
                                      [](const std::u16string& argument) { return u"answer to " + argument; });
    auto vm = std::make_shared<tvm::TVM>(distributor);

    std::atomic<int> wrong {0};
    std::atomic<int> failed {0};
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&, caller] {
            tvm::Factory::CurrentTVMScope current(vm);
            for (int call = 0; call < callsEach; ++call) {
                const std::string key = std::to_string(caller) + "/" + std::to_string(call);
                const std::u16string argument(key.begin(), key.end());
                try {
                    if (metric::callInterpreterFunction("metric.internal.getPVScript", argument)
                        != u"answer to " + argument) {
                        ++wrong;
                    }
                } catch (...) {
                    ++failed;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(distributor->requestsRun(), static_cast<std::size_t>(callers * callsEach));
}

} // namespace
