// The ordered executor hands tasks over in their order however they finish,
// runs the tasks marked in turn one after the hand-over of the one before,
// on a worker of their own from the start, and a hand-over that raises
// wakes every waiting worker.
#include "dashboard/run/OrderedExecutor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const qddash::OrderedExecutor::WorkerScope plainScope = [](const std::function<void()>& work) { work(); };

TEST(OrderedExecutor, HandsOverInOrderWhateverOrderTasksFinishIn)
{
    // The first task ends only once the last has run.
    std::promise<void> lastRan;
    std::shared_future<void> lastDone = lastRan.get_future().share();
    std::vector<std::size_t> handedOver;
    qddash::OrderedExecutor(std::vector<bool>(6, false))
        .run(
            4,
            [&](std::size_t i) {
                if (i == 0) {
                    lastDone.wait();
                } else if (i == 5) {
                    lastRan.set_value();
                }
            },
            [&](std::size_t i) { handedOver.push_back(i); }, plainScope);
    EXPECT_EQ(handedOver, (std::vector<std::size_t> {0, 1, 2, 3, 4, 5}));
}

TEST(OrderedExecutor, ATaskInTurnRunsOnceTheOneBeforeIsHandedOver)
{
    const std::vector<bool> inTurn {true, false, true, true, false, true, true};
    for (const std::size_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        std::mutex mutex;
        std::vector<std::string> events;
        const auto log = [&](const std::string& event) {
            const std::lock_guard<std::mutex> lock(mutex);
            events.push_back(event);
        };
        qddash::OrderedExecutor(inTurn).run(
            threads, [&](std::size_t i) { log("run " + std::to_string(i)); },
            [&](std::size_t i) { log("over " + std::to_string(i)); }, plainScope);
        const auto at
            = [&](const std::string& event) { return std::find(events.begin(), events.end(), event) - events.begin(); };
        ASSERT_EQ(events.size(), 2 * inTurn.size());
        std::size_t before = 0;
        for (std::size_t i = 1; i < inTurn.size(); ++i) {
            if (inTurn[i]) {
                EXPECT_LT(at("over " + std::to_string(before)), at("run " + std::to_string(i))) << i;
                before = i;
            }
        }
    }
}

TEST(OrderedExecutor, TheTasksInTurnStartWithoutWaitingForAWorker)
{
    // On two threads both tasks before the one in turn wait for it to run:
    // a worker taking every task in order would never reach it.
    std::promise<void> turnRan;
    std::shared_future<void> turnDone = turnRan.get_future().share();
    std::vector<std::size_t> handedOver;
    qddash::OrderedExecutor({false, false, true})
        .run(
            2,
            [&](std::size_t i) {
                if (i == 2) {
                    turnRan.set_value();
                } else {
                    turnDone.wait();
                }
            },
            [&](std::size_t i) { handedOver.push_back(i); }, plainScope);
    EXPECT_EQ(handedOver, (std::vector<std::size_t> {0, 1, 2}));
}

TEST(OrderedExecutor, AHandOverThatRaisesWakesTheWaitingWorkers)
{
    std::promise<void> firstTurnRan;
    std::future<void> firstTurn = firstTurnRan.get_future();
    std::mutex mutex;
    std::vector<std::size_t> ran;
    const auto run = [&] {
        qddash::OrderedExecutor({false, true, true, true})
            .run(
                4,
                [&](std::size_t i) {
                    {
                        const std::lock_guard<std::mutex> lock(mutex);
                        ran.push_back(i);
                    }
                    if (i == 1) {
                        firstTurnRan.set_value();
                    }
                },
                [&](std::size_t) {
                    firstTurn.wait();
                    throw std::runtime_error("the output is lost");
                },
                plainScope);
    };
    EXPECT_THROW(run(), std::runtime_error);
    // The later turns waited for a hand-over that never came, and left.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::size_t> {0, 1}));
}

} // namespace
