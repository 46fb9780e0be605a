// The completion delegate on its own: held and immediate deliveries, start, release, a
// delegate destroyed unfilled, the wait callback, an empty result, and the submission's checks.
#include "bridge/PromiseDelegateT.hpp"

#include "bridge/FunctionCall.hpp"
#include "host/foundation/diag/terminate.hpp"
#include "host/interpreter/cmddistributor/FEvalResult.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/optional/optional_io.hpp>

namespace {

using cmddistributor::FEvalResult;
using cmddistributor::IIPResult;
using cmddistributor::RuntimeException;
using Delegate = cmddistributor::PromiseDelegateT<std::u16string>;

// Reads the typed value of a record; the bridge's converter does more, but this suffices here.
std::u16string readText(IIPResult& result)
{
    return boost::any_cast<std::u16string>(dynamic_cast<FEvalResult&>(result).typedValue());
}

std::unique_ptr<IIPResult> record(const std::u16string& text, boost::optional<RuntimeException> error = boost::none)
{
    return FEvalResult::withTypedValue({}, std::move(error), boost::any(text));
}

RuntimeException interrupted()
{
    return RuntimeException(tlutil::cmddistributor::Interrupted, "stopped", "tl:Stopped", "f", {}, {}, false, {});
}

TEST(PromiseDelegate, ResultHeldBeforeStartFillsTheSlotAtStart)
{
    Delegate delegate(&readText);
    auto slot = delegate.getFuture();
    EXPECT_FALSE(delegate.deliverResult(record(u"text", interrupted())));
    EXPECT_FALSE(slot.is_ready());
    EXPECT_FALSE(delegate.isPromiseDone());
    // The status is the record's own, read before it is converted.
    EXPECT_EQ(delegate.start(), boost::make_optional(tlutil::cmddistributor::Interrupted));
    EXPECT_TRUE(delegate.isPromiseDone());
    EXPECT_EQ(slot.get(), u"text");
    EXPECT_EQ(delegate.start(), boost::none);
}

TEST(PromiseDelegate, ErrorHeldBeforeStart)
{
    Delegate delegate(&readText);
    auto slot = delegate.getFuture();
    EXPECT_FALSE(delegate.deliverError(boost::copy_exception(interrupted())));
    EXPECT_EQ(delegate.start(), boost::make_optional(tlutil::cmddistributor::Interrupted));
    EXPECT_THROW(slot.get(), RuntimeException);

    // Any other error reaches the slot and then passes to whoever called start.
    Delegate other(&readText);
    auto otherSlot = other.getFuture();
    other.deliverError(boost::copy_exception(std::domain_error("no domain")));
    EXPECT_THROW(other.start(), std::domain_error);
    EXPECT_THROW(otherSlot.get(), std::domain_error);
}

TEST(PromiseDelegate, LaterDeliveryBeforeStartReplacesTheEarlier)
{
    Delegate delegate(&readText);
    auto slot = delegate.getFuture();
    delegate.deliverError(boost::copy_exception(interrupted()));
    delegate.deliverResult(record(u"later"));
    EXPECT_EQ(delegate.start(), boost::make_optional(tlutil::cmddistributor::Completed));
    EXPECT_EQ(slot.get(), u"later");
}

TEST(PromiseDelegate, AfterStartADeliveryFillsAtOnceAndASecondIsRefused)
{
    Delegate delegate(&readText);
    auto slot = delegate.getFuture();
    EXPECT_EQ(delegate.start(), boost::none);
    EXPECT_TRUE(delegate.deliverResult(record(u"first")));
    EXPECT_TRUE(slot.is_ready());
    EXPECT_THROW(delegate.deliverResult(record(u"second")), boost::promise_already_satisfied);
    EXPECT_THROW(delegate.deliverError(boost::copy_exception(interrupted())), boost::promise_already_satisfied);
    EXPECT_EQ(slot.get(), u"first");
}

TEST(PromiseDelegate, FailedConversionFillsTheSlotWithItsError)
{
    Delegate delegate([](IIPResult&) -> std::u16string { throw std::length_error("too long"); });
    auto slot = delegate.getFuture();
    delegate.start();
    delegate.deliverResult(record(u"text"));
    EXPECT_THROW(slot.get(), std::length_error);
}

TEST(PromiseDelegate, DestroyedUnfilledLeavesABrokenPromise)
{
    boost::unique_future<std::u16string> never;
    boost::unique_future<std::u16string> heldOnly;
    {
        Delegate unused(&readText);
        never = unused.getFuture();
        Delegate held(&readText);
        heldOnly = held.getFuture();
        held.deliverResult(record(u"never started"));
    }
    EXPECT_THROW(never.get(), boost::broken_promise);
    EXPECT_THROW(heldOnly.get(), boost::broken_promise);
}

TEST(PromiseDelegate, ReleasedPromiseOutlivesTheDelegateUnfilled)
{
    boost::unique_future<std::u16string> slot;
    {
        Delegate delegate(&readText);
        slot = delegate.getFuture();
        delegate.releasePromise();
        EXPECT_TRUE(delegate.isPromiseDone());
        delegate.waitTillReady();
    }
    EXPECT_TRUE(slot.valid());
    EXPECT_FALSE(slot.is_ready());
}

TEST(PromiseDelegate, WaitCallbackRunsBeforeTheWaiterBlocks)
{
    Delegate delegate(&readText);
    auto slot = delegate.getFuture();
    delegate.start();
    int calls = 0;
    // The callback answers; were the slot's lock still held, the delivery would deadlock.
    delegate.setWaitCallback([&] {
        ++calls;
        delegate.deliverResult(record(u"answered while waiting"));
    });
    EXPECT_EQ(slot.get(), u"answered while waiting");
    EXPECT_EQ(calls, 1);
}

TEST(PromiseDelegateDeathTest, EmptyResultEndsTheProcessWhenAssertionsAreActive)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            Delegate delegate(&readText);
            delegate.start();
            delegate.deliverResult(nullptr);
        },
        "PromiseDelegate:223: setPromiseValue: assertion failed: result");
}

TEST(PromiseDelegate, EmptyResultWithAssertionsOffIsAnErrorInTheSlot)
{
    foundation::core::diag::setAssertionsActive(false);
    Delegate delegate(&readText);
    auto slot = delegate.getFuture();
    delegate.start();
    delegate.deliverResult(nullptr);
    foundation::core::diag::setAssertionsActive(true);
    try {
        slot.get();
        FAIL() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "The interpreter delivered an empty result.");
    }
}

// A request that carries no payload.
class EmptyRequest : public cmddistributor::CmdRequest {
public:
    EmptyRequest() : CmdRequest(cmddistributor::IqmStreamID::Unattached, nullptr, nullptr) { }
};

TEST(PromiseDelegate, SubmissionRefusesAnUnusableRequest)
{
    const std::pair<boost::shared_ptr<cmddistributor::CmdRequest>, const char*> cases[] = {
        {nullptr, "request cannot be null."},
        {boost::make_shared<EmptyRequest>(), "request must contain an IIP."},
    };
    for (const auto& [request, message] : cases) {
        SCOPED_TRACE(message);
        try {
            cmddistributor::submitRequest(nullptr, request, {}, {});
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

} // namespace
