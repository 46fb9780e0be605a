// The stand-in distributor's own duties: draining its queue on destruction, surviving the last
// share dropped on its own worker, remembered answers, functions of data answered on the
// requesting thread, and the calling thread's current VM.
#include "host/interpreter/cmddistributor/CmdDistributor.hpp"

#include "bridge/FunctionCall.hpp"
#include "host/interpreter/tvm/Factory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using cmddistributor::CmdDistributor;

// The single worker is held inside the first request while the others queue up behind it, then the
// distributor is destroyed.
TEST(CmdDistributor, DestructionFinishesQueuedRequestsFirst)
{
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    // Declared outside the block so that the answers can be read after the distributor is gone.
    std::vector<boost::unique_future<std::u16string>> slots;
    {
        auto distributor = boost::make_shared<CmdDistributor>(1);
        distributor->registerTextFunction("echo", [opened](const std::u16string& argument) {
            opened.wait();
            return argument;
        });
        for (char16_t c : std::u16string(u"abcdefgh")) {
            slots.push_back(cmddistributor::submitFunctionCall(distributor, "echo", std::u16string(1, c)));
        }
        // Opened just before the last share goes: earlier, the queue might already be empty at
        // destruction; never opened, the destructor would wait for a worker that cannot finish.
        open.set_value();
    }
    std::u16string answers;
    for (auto& slot : slots) {
        // Checked without waiting, which shows that the requests were finished by the time the
        // block ended.
        ASSERT_TRUE(slot.is_ready());
        answers += slot.get();
    }
    // Slots are read in submission order, so this shows that each request got its own answer, not
    // the order in which they ran.
    EXPECT_EQ(answers, u"abcdefgh");
}

// Tells when the distributor's registered functions, the last of its state, are gone. It
// holds a share of its promise, so the promise outlives the call that fulfils it.
class Sentinel {
public:
    explicit Sentinel(std::shared_ptr<std::promise<void>> gone) : gone_(std::move(gone)) { }
    ~Sentinel() { gone_->set_value(); }
    // A copy would fulfil the same promise a second time on destruction, and the exception leaving
    // the destructor would end the program.
    Sentinel(const Sentinel&) = delete;
    Sentinel& operator=(const Sentinel&) = delete;

private:
    std::shared_ptr<std::promise<void>> gone_;
};

TEST(CmdDistributor, LastShareDroppedByItsOwnWorker)
{
    // Repeated, so that a worker touching the destroyed distributor meets freed memory.
    for (int round = 0; round < 200; ++round) {
        std::promise<void> open;
        auto gone = std::make_shared<std::promise<void>>();
        std::future<void> stateGone = gone->get_future();
        auto distributor = boost::make_shared<CmdDistributor>(2);
        auto sentinel = std::make_shared<Sentinel>(std::move(gone));
        // `distributor` is captured by reference so that the function can drop the test's own
        // share, while `sentinel` is captured by value so that it lives as long as the registered
        // function.
        distributor->registerTextFunction(
            "drop", [&distributor, opened = open.get_future().share(), sentinel](const std::u16string&) {
                // Holds the function back until the submission has returned; otherwise the worker
                // could reset the pointer while this test's thread is still reading it.
                opened.wait();
                distributor.reset();
                return u"dropped";
            });
        // Leaves the registered function holding the sentinel. If the test kept its share,
        // `stateGone` would never become ready and the wait below would hang.
        sentinel.reset();
        auto slot = cmddistributor::submitFunctionCall(distributor, "drop", u"x");
        open.set_value(); // from here on only the function touches `distributor`
        ASSERT_EQ(slot.get(), u"dropped");
        // The answer can arrive before the distributor's state is destroyed, so the round ends
        // only once the sentinel has reported that the function is gone.
        stateGone.wait();
    }
}

TEST(CmdDistributor, RemembersAnswersButNotErrorsUntilRegisteredAgain)
{
    auto distributor = boost::make_shared<CmdDistributor>(2);
    std::atomic<int> calls {0};
    std::atomic<bool> failOnce {true};
    // The flag is exchanged only for "bad", so the first such call throws and later ones succeed.
    // `calls` counts real runs, which is how remembered answers are told apart from computed ones.
    const auto remembered = [&](const std::u16string& argument) {
        ++calls;
        if (argument == u"bad" && failOnce.exchange(false)) {
            throw std::runtime_error("not yet");
        }
        return argument + u"!";
    };
    distributor->registerTextFunction("f", remembered, CmdDistributor::Answers::Remembered);
    const auto call = [&](const std::u16string& argument) {
        return cmddistributor::submitFunctionCall(distributor, "f", argument);
    };
    EXPECT_EQ(call(u"a").get(), u"a!");
    // Answered on this thread: ready as the submission returns.
    boost::unique_future<std::u16string> again = call(u"a");
    ASSERT_TRUE(again.is_ready());
    EXPECT_EQ(again.get(), u"a!");
    EXPECT_EQ(call(u"b").get(), u"b!");
    boost::unique_future<std::u16string> failed = call(u"bad");
    // The worker lets go of its share of the error first: the error's
    // information is counted without atomics.
    distributor->waitUntilIdle();
    EXPECT_THROW(failed.get(), std::runtime_error);
    // The error was not remembered: the function runs again and now succeeds.
    EXPECT_EQ(call(u"bad").get(), u"bad!");
    // The runs are "a", "b", "bad" failing and "bad" succeeding. The second "a" did not run the
    // function and is the one request answered on this thread.
    EXPECT_EQ(calls.load(), 4);
    EXPECT_EQ(distributor->requestsAnsweredHere(), 1U);

    // Registering the name again discards its remembered answers, even with the same function, so
    // "a" runs a fifth time.
    distributor->registerTextFunction("f", remembered, CmdDistributor::Answers::Remembered);
    EXPECT_EQ(call(u"a").get(), u"a!");
    EXPECT_EQ(calls.load(), 5);
}

TEST(CmdDistributor, RemembersAcrossConcurrentCallers)
{
    auto distributor = boost::make_shared<CmdDistributor>(2);
    distributor->registerTextFunction(
        "f", [](const std::u16string& argument) { return argument + argument; }, CmdDistributor::Answers::Remembered);
    std::vector<std::thread> callers;
    std::atomic<int> wrong {0};
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // Eight different arguments, "a" to "h", come round again and again in each
                // caller.
                const std::u16string argument(1, static_cast<char16_t>(u'a' + i % 8));
                if (cmddistributor::submitFunctionCall(distributor, "f", argument).get() != argument + argument) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // Requests answered from memory are counted as run too: 4 callers with 200 requests each make
    // 800.
    EXPECT_EQ(distributor->requestsRun(), 800U);
    // A caller waits for each answer before asking again, so it can miss each of the 8 arguments
    // at most once. Four callers miss at most 32 times, which leaves at least 768 answers given on
    // the calling threads. The exact number depends on timing.
    EXPECT_GE(distributor->requestsAnsweredHere(), 800U - 4 * 8);
}

TEST(CmdDistributor, AnswersFunctionsOfDataOnTheRequestingThread)
{
    auto distributor = boost::make_shared<CmdDistributor>(1);
    std::atomic<int> onWorker {0};
    const std::thread::id here = std::this_thread::get_id();
    distributor->registerTextFunction(
        "lookup",
        [&](const std::u16string& argument) -> std::u16string {
            // Adds one when the function runs on a thread other than the test's, so it must still
            // be zero at the end.
            onWorker += std::this_thread::get_id() != here ? 1 : 0;
            if (argument == u"missing") {
                throw std::runtime_error("no such entry");
            }
            return argument + u"?";
        },
        CmdDistributor::Answers::FromData);
    // Ready as the submission returns, the first request and an error alike.
    boost::unique_future<std::u16string> first = cmddistributor::submitFunctionCall(distributor, "lookup", u"a");
    ASSERT_TRUE(first.is_ready());
    EXPECT_EQ(first.get(), u"a?");
    boost::unique_future<std::u16string> failed = cmddistributor::submitFunctionCall(distributor, "lookup", u"missing");
    // The error is delivered through the future; the submission itself does not throw.
    ASSERT_TRUE(failed.is_ready());
    EXPECT_THROW(failed.get(), std::runtime_error);
    EXPECT_EQ(onWorker.load(), 0);
    EXPECT_EQ(distributor->requestsAnsweredHere(), 2U);
    // Both requests, the failed one included, count as run as well as answered here.
    EXPECT_EQ(distributor->requestsRun(), 2U);
}

TEST(CmdDistributor, WorkersServeRequestsThatComeOneByOneAndInBursts)
{
    auto distributor = boost::make_shared<CmdDistributor>(2);
    distributor->registerTextFunction("twice", [](const std::u16string& argument) { return argument + argument; });
    std::vector<std::thread> callers;
    std::atomic<int> wrong {0};
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop goes on changing it; the rest is shared by
        // reference and outlives the threads, which are joined below.
        callers.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                const std::u16string argument(1, static_cast<char16_t>(u'a' + (i + t) % 26));
                // Every third caller pauses, so that the workers also find the queue empty.
                if (t % 3 == 0 && i % 50 == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                if (cmddistributor::submitFunctionCall(distributor, "twice", argument).get() != argument + argument) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(distributor->requestsRun(), 1200U);
    // Registered without an answer mode, the function is left to the workers for all 4 * 300
    // requests, although arguments repeat.
    EXPECT_EQ(distributor->requestsAnsweredHere(), 0U);
}

TEST(CmdDistributor, CurrentVMIsPerThreadAndScoped)
{
    auto outer = std::make_shared<tvm::TVM>(nullptr);
    auto inner = std::make_shared<tvm::TVM>(nullptr);
    EXPECT_EQ(tvm::Factory::getCurrentLocalTVM(), nullptr);
    {
        tvm::Factory::CurrentTVMScope first(outer);
        {
            tvm::Factory::CurrentTVMScope second(inner);
            EXPECT_EQ(tvm::Factory::getCurrentLocalTVM(), inner);
            // Starts as non-null so that the null seen afterwards must have been written by the
            // other thread, which has no current VM of its own.
            std::shared_ptr<tvm::TVM> seenElsewhere = outer;
            std::thread([&] { seenElsewhere = tvm::Factory::getCurrentLocalTVM(); }).join();
            EXPECT_EQ(seenElsewhere, nullptr);
        }
        // Leaving the inner scope brings back the VM that was current before it, rather than
        // clearing it.
        EXPECT_EQ(tvm::Factory::getCurrentLocalTVM(), outer);
    }
    EXPECT_EQ(tvm::Factory::getCurrentLocalTVM(), nullptr);
}

} // namespace
