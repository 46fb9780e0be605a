// The stand-in distributor's own duties: draining its queue on destruction, surviving the last
// share dropped on its own worker, and the calling thread's current VM.
#include "host/interpreter/cmddistributor/CmdDistributor.hpp"

#include "bridge/FunctionCall.hpp"
#include "host/interpreter/tvm/Factory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <future>
#include <thread>

namespace {

using cmddistributor::CmdDistributor;

TEST(CmdDistributor, DestructionFinishesQueuedRequestsFirst)
{
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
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
        open.set_value();
    }
    std::u16string answers;
    for (auto& slot : slots) {
        ASSERT_TRUE(slot.is_ready());
        answers += slot.get();
    }
    EXPECT_EQ(answers, u"abcdefgh");
}

// Tells when the distributor's registered functions, the last of its state, are gone. It
// holds a share of its promise, so the promise outlives the call that fulfils it.
class Sentinel {
public:
    explicit Sentinel(std::shared_ptr<std::promise<void>> gone) : gone_(std::move(gone)) { }
    ~Sentinel() { gone_->set_value(); }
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
        distributor->registerTextFunction(
            "drop", [&distributor, opened = open.get_future().share(), sentinel](const std::u16string&) {
                opened.wait();
                distributor.reset();
                return u"dropped";
            });
        sentinel.reset();
        auto slot = cmddistributor::submitFunctionCall(distributor, "drop", u"x");
        open.set_value(); // from here on only the function touches `distributor`
        ASSERT_EQ(slot.get(), u"dropped");
        stateGone.wait();
    }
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
            std::shared_ptr<tvm::TVM> seenElsewhere = outer;
            std::thread([&] { seenElsewhere = tvm::Factory::getCurrentLocalTVM(); }).join();
            EXPECT_EQ(seenElsewhere, nullptr);
        }
        EXPECT_EQ(tvm::Factory::getCurrentLocalTVM(), outer);
    }
    EXPECT_EQ(tvm::Factory::getCurrentLocalTVM(), nullptr);
}

} // namespace
