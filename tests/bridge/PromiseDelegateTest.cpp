// The completion delegate on its own: held and immediate deliveries, start, release, a
// delegate destroyed unfilled, the wait callback, an empty result, and the submission's checks.
#include "bridge/PromiseDelegateT.hpp"

#include "bridge/FEvalCmdRequest.hpp"
#include "bridge/FunctionCall.hpp"
#include "bridge/ResultExtraction.hpp"
#include "host/foundation/diag/terminate.hpp"
#include "host/interpreter/cmddistributor/FEvalResult.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/optional/optional_io.hpp>

#include <mutex>

namespace {

using cmddistributor::FEvalResult;
using cmddistributor::IIPResult;
using cmddistributor::RuntimeException;
using Delegate = cmddistributor::PromiseDelegateT<std::u16string>;

// Reads the typed value of a record, whatever error it carries; the bridge's converter does
// more, but this suffices where the delegate alone is under test.
std::u16string readText(IIPResult& result)
{
    // The cast is to a reference, so a record of another class throws std::bad_cast here instead
    // of yielding null.
    auto& record = dynamic_cast<FEvalResult&>(result);
    std::lock_guard lock(record.mutex());
    return boost::any_cast<std::u16string>(record.typedValue());
}

// Text and error are independent, so one record can carry both. The test of a held record with an
// interpreter error relies on this: the error has to win although readable text is present.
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
    // False means that the delivery was only held: the delegate has not started, so the slot stays
    // empty and the promise open. start() then has the held record converted, fills the slot and
    // returns the record's status, here Completed.
    EXPECT_FALSE(delegate.deliverResult(record(u"text")));
    EXPECT_FALSE(slot.is_ready());
    EXPECT_FALSE(delegate.isPromiseDone());
    EXPECT_EQ(delegate.start(), boost::make_optional(tlutil::cmddistributor::Completed));
    EXPECT_TRUE(delegate.isPromiseDone());
    EXPECT_EQ(slot.get(), u"text");
    // Nothing is held any more, so a second start has no status to report and returns none rather
    // than Completed again.
    EXPECT_EQ(delegate.start(), boost::none);
}

TEST(PromiseDelegate, HeldRecordCarryingAnInterpreterErrorFillsTheSlotWithIt)
{
    // The bridge's own converter is needed here, since readText ignores the record's error and
    // would put "text" into the slot.
    Delegate delegate(&cmddistributor::extractTextResult);
    auto slot = delegate.getFuture();
    delegate.deliverResult(record(u"text", interrupted()));
    // The status is the record's own, read before it is converted.
    EXPECT_EQ(delegate.start(), boost::make_optional(tlutil::cmddistributor::Interrupted));
    try {
        slot.get();
        FAIL() << "the record's text arrived";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.getExecutionStatus(), tlutil::cmddistributor::Interrupted);
        EXPECT_STREQ(error.what(), "stopped");
    }
}

TEST(PromiseDelegate, ErrorHeldBeforeStart)
{
    Delegate delegate(&readText);
    auto slot = delegate.getFuture();
    // copy_exception makes the pointer without a throw and keeps the exception's class. For an
    // interpreter error start() returns the status and does not throw.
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

// One delivery: a record with this text, or an interpreter error with it as its message.
struct Delivery {
    bool error;
    const char* text;
};

void deliver(Delegate& delegate, const Delivery& delivery)
{
    const std::u16string text(delivery.text, delivery.text + std::char_traits<char>::length(delivery.text));
    if (delivery.error) {
        // The text becomes the error's message, so what() tells which of two error deliveries
        // reached the slot.
        delegate.deliverError(boost::copy_exception(
            RuntimeException(tlutil::cmddistributor::Interrupted, delivery.text, "", "", {}, {}, false, {})));
    } else {
        delegate.deliverResult(record(text));
    }
}

TEST(PromiseDelegate, LaterDeliveryBeforeStartReplacesTheEarlier)
{
    // The rows pair both kinds in both orders, because a held error and a held record must
    // displace each other as well as their own kind. For an earlier error and a later text,
    // start() must report Completed and the slot must give "later text".
    const std::pair<Delivery, Delivery> rows[] = {
        {{true, "earlier error"}, {true, "later error"}},
        {{true, "earlier error"}, {false, "later text"}},
        {{false, "earlier text"}, {true, "later error"}},
        {{false, "earlier text"}, {false, "later text"}},
    };
    for (const auto& [earlier, later] : rows) {
        SCOPED_TRACE(std::string(earlier.text) + ", then " + later.text);
        Delegate delegate(&readText);
        auto slot = delegate.getFuture();
        deliver(delegate, earlier);
        deliver(delegate, later);
        EXPECT_EQ(delegate.start(),
                  boost::make_optional(later.error ? tlutil::cmddistributor::Interrupted
                                                   : tlutil::cmddistributor::Completed));
        // Both exits check later.error, so an answer of the wrong kind fails too: if text arrives
        // where the later delivery was an error, get() returns and EXPECT_FALSE reports it.
        try {
            const std::u16string text = slot.get();
            EXPECT_FALSE(later.error);
            EXPECT_EQ(text, std::u16string(u"later text"));
        } catch (const RuntimeException& error) {
            EXPECT_TRUE(later.error);
            EXPECT_STREQ(error.what(), "later error");
        }
    }
}

TEST(PromiseDelegate, EmptyDeliveredErrorIsReportedAsOne)
{
    for (const bool startFirst : {true, false}) {
        SCOPED_TRACE(startFirst ? "after start" : "before start");
        Delegate delegate(&readText);
        auto slot = delegate.getFuture();
        // Before start the empty pointer is only held, and start() then both fills the slot and
        // throws. After start, deliverError fills the slot itself. In either order the slot gets a
        // std::invalid_argument in place of a pointer that holds nothing to rethrow.
        if (startFirst) {
            delegate.start();
        }
        delegate.deliverError(boost::exception_ptr());
        if (!startFirst) {
            EXPECT_THROW(delegate.start(), std::invalid_argument);
        }
        try {
            slot.get();
            // ADD_FAILURE lets the loop go on to the second order, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "The delivered error is empty.");
        }
    }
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
    // This call stands outside the try block, so an error escaping from deliverResult would fail
    // the test. The converter's exception has to travel through the slot alone.
    delegate.deliverResult(record(u"text"));
    try {
        slot.get();
        FAIL() << "no error";
    } catch (const std::length_error& error) {
        EXPECT_STREQ(error.what(), "too long");
    }
}

TEST(PromiseDelegate, DestroyedUnfilledLeavesABrokenPromise)
{
    // The futures are declared outside the block so that they outlive both delegates, which are
    // destroyed at its closing brace.
    boost::unique_future<std::u16string> never;
    boost::unique_future<std::u16string> heldOnly;
    {
        Delegate unused(&readText);
        never = unused.getFuture();
        Delegate held(&readText);
        heldOnly = held.getFuture();
        // Holding a record does not count as filling: without start() the slot breaks just like
        // the one that had no delivery.
        held.deliverResult(record(u"never started"));
    }
    EXPECT_THROW(never.get(), boost::broken_promise);
    EXPECT_THROW(heldOnly.get(), boost::broken_promise);
}

TEST(PromiseDelegate, ReleasedPromiseBreaksTheSlotAtOnce)
{
    Delegate delegate(&readText);
    auto slot = delegate.getFuture();
    delegate.releasePromise();
    EXPECT_TRUE(delegate.isPromiseDone());
    // This has to return at once, because the released promise counts as done. If release left the
    // slot open, the test would hang here, as no other thread fills it.
    delegate.waitTillReady();
    ASSERT_TRUE(slot.is_ready());
    EXPECT_THROW(slot.get(), boost::broken_promise);
    // The slot is settled: a late answer is refused as for a filled slot.
    delegate.start();
    EXPECT_THROW(delegate.deliverResult(record(u"late")), boost::promise_already_satisfied);
}

TEST(PromiseDelegate, ReleaseAfterTheAnswerKeepsIt)
{
    Delegate delegate(&readText);
    auto slot = delegate.getFuture();
    delegate.start();
    delegate.deliverResult(record(u"answer"));
    delegate.releasePromise();
    EXPECT_EQ(slot.get(), u"answer");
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
    // Everything runs on this thread. get() finds the slot open and runs the callback, which fills
    // it, and then returns the text without blocking. Without the callback it would wait for ever,
    // as no other thread delivers.
    EXPECT_EQ(slot.get(), u"answered while waiting");
    EXPECT_EQ(calls, 1);
}

TEST(PromiseDelegateDeathTest, EmptyResultEndsTheProcessWhenAssertionsAreActive)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The block runs in a child process, and the pattern is matched against what the child writes
    // to standard error. The number 223 is part of the pattern, so a change to it in the message
    // has to be followed here.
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
    // Restored before the checks, because FAIL leaves the test and later tests in the same process
    // would otherwise run with assertions off.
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

TEST(PromiseDelegate, SubmissionRefusesAnUnusableRequestOrDistributor)
{
    const auto usable = boost::make_shared<cmddistributor::FEvalCmdRequest>("f", u"x", cmddistributor::RunOptions());
    // The distributor is null in all three cases, so the messages also fix the order of the
    // checks: request, then payload, then distributor. Were the distributor checked first, the
    // first two rows would get the third message.
    const std::pair<boost::shared_ptr<cmddistributor::CmdRequest>, const char*> cases[] = {
        {nullptr, "request cannot be null."},
        {boost::make_shared<EmptyRequest>(), "request must contain an IIP."},
        {usable, "submitRequest: the distributor is null"},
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
    EXPECT_THROW(cmddistributor::submitFunctionCall(nullptr, "f", u"x"), std::invalid_argument);
}

} // namespace
