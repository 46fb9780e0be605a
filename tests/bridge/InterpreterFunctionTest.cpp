// callInterpreterFunction through the stand-in distributor: the answer by either completion
// form, each way a call fails, and what reaches the interpreter function.
#include "bridge/InterpreterFunction.hpp"

#include "bridge/FunctionCall.hpp"
#include "bridge/Future.hpp"
#include "host/interpreter/cmddistributor/CmdDistributor.hpp"
#include "host/interpreter/cmddistributor/RuntimeException.hpp"
#include "host/interpreter/matrix/txArray.hpp"
#include "host/interpreter/tlutil/io/TLNoOutputStreamBuffer.hpp"
#include "host/interpreter/tvm/Factory.hpp"
#include "host/interpreter/tvm/detail/CmdDistributorTaskReference.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>
#include <boost/throw_exception.hpp>

#include <future>
#include <ios>
#include <ostream>
#include <system_error>
#include <typeinfo>

namespace {

using cmddistributor::CallContext;
using cmddistributor::CmdDistributor;
using cmddistributor::RuntimeException;
using testing::HasSubstr;
using Completion = CmdDistributor::Completion;

// The tests register their functions under this name and call them by it. A name without a
// registration gives the undefined-function error instead.
const char* const function = "metric.internal.getPVScript";

// A distributor with two workers whose VM is current for the test's thread.
class Interpreter {
public:
    // The order of the members matters: `distributor` is declared before `current_`, so it exists
    // when the VM is built from it. On destruction the scope ends first, while this object still
    // holds the distributor.
    explicit Interpreter(CmdDistributor::Behaviour behaviour = {})
        : distributor(boost::make_shared<CmdDistributor>(2)), current_(std::make_shared<tvm::TVM>(distributor))
    {
        distributor->setBehaviour(std::move(behaviour));
    }

    // Registers a function that works on raw arrays, for tests that look at inputs and context or
    // return something other than text. Calling it again on the same distributor replaces the
    // earlier answer, which the table-driven test relies on.
    void answerWith(CmdDistributor::ArrayFunction answer)
    {
        distributor->registerFunction(function, std::move(answer));
    }

    boost::shared_ptr<CmdDistributor> distributor;

private:
    tvm::Factory::CurrentTVMScope current_;
};

// Changes just these two settings; the others keep the defaults of Behaviour.
CmdDistributor::Behaviour behaviour(Completion completion, bool startBeforeDelivery)
{
    CmdDistributor::Behaviour result;
    result.completion = completion;
    result.startBeforeDelivery = startBeforeDelivery;
    return result;
}

// The size is passed with the data, so an empty string becomes a character array of length zero
// and no terminator is needed.
txArray* text(const std::u16string& value)
{
    return matrix::create(value.data(), value.size());
}

// One way for an answer to travel: the form in which it is delivered, and whether the request is
// reported as started before that delivery or after it.
struct Path {
    Completion completion;
    bool startBeforeDelivery;
};

std::ostream& operator<<(std::ostream& out, const Path& path)
{
    return out << (path.completion == Completion::TypedValue ? "typed value" : "serialized arrays") << ", start "
               << (path.startBeforeDelivery ? "before" : "after") << " delivery";
}

// Both forms that carry a usable answer, each with both start orders. The DataArray completions
// are left out because they end in an error; OutputsAsDataArraysAreRefused covers them.
const Path everyPath[] = {
    {Completion::TypedValue, true},
    {Completion::TypedValue, false},
    {Completion::SerializedArrays, true},
    {Completion::SerializedArrays, false},
};

TEST(InterpreterFunction, ReturnsTheTextAnswerOnEveryCompletionPath)
{
    for (const Path& path : everyPath) {
        SCOPED_TRACE(testing::PrintToString(path));
        // A new distributor and VM for each path, so that nothing from one path can influence the
        // next.
        Interpreter interpreter(behaviour(path.completion, path.startBeforeDelivery));
        interpreter.distributor->registerTextFunction(function,
                                                      [](const std::u16string& arg) { return u"<" + arg + u">"; });
        // The brackets show that the function itself handled the argument, and the accented letter
        // shows that a character outside ASCII survives in both directions.
        EXPECT_EQ(metric::callInterpreterFunction(function, u"plant:Chart \u00e9"), u"<plant:Chart \u00e9>");
    }
}

TEST(InterpreterFunction, InterpreterErrorArrivesWithEveryField)
{
    // The two errors differ in status, message, identifier, function, stack and arguments, so a
    // field that is lost, or taken from the wrong error, shows up. The arguments cover five types:
    // int8, uint64, double, float and text.
    const RuntimeException cause(tlutil::cmddistributor::Interrupted, "inner", "tl:Inner", "inner.f",
                                 {{"inner.tl", "inner.f", 3}}, {}, false, {std::int8_t {-8}});
    const RuntimeException thrown(tlutil::cmddistributor::Failed, "Script for 'x' not found", "tl:NoScript", function,
                                  {{"getPVScript.tl", "getPVScript", 12}, {"lib.tl", "lookup", 40}}, {cause}, true,
                                  {std::uint64_t {7}, 2.5, 1.5f, std::u16string(u"x")});
    for (const Path& path : everyPath) {
        SCOPED_TRACE(testing::PrintToString(path));
        Interpreter interpreter(behaviour(path.completion, path.startBeforeDelivery));
        // `throw thrown` throws a copy, so the original stays unchanged for the comparisons below
        // and can be thrown again on the next path.
        interpreter.distributor->registerTextFunction(function,
                                                      [&](const std::u16string&) -> std::u16string { throw thrown; });
        try {
            metric::callInterpreterFunction(function, u"x");
            ADD_FAILURE() << "no error";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.getExecutionStatus(), thrown.getExecutionStatus());
            EXPECT_STREQ(error.what(), thrown.what());
            EXPECT_EQ(error.GetID(), thrown.GetID());
            EXPECT_EQ(error.GetFuncName(), thrown.GetFuncName());
            EXPECT_EQ(error.GetStack(), thrown.GetStack());
            EXPECT_EQ(error.getFlag(), true);
            EXPECT_TRUE(error.GetArguments() == thrown.GetArguments());
            // Fatal, because the checks below index the first cause and would read past the end of
            // an empty list.
            ASSERT_EQ(error.GetCauses().size(), 1u);
            EXPECT_STREQ(error.GetCauses()[0].what(), "inner");
            EXPECT_EQ(error.GetCauses()[0].GetStack(), cause.GetStack());
            EXPECT_TRUE(error.GetCauses()[0].GetArguments() == cause.GetArguments());
        }
    }
}

// An error that the interpreter function raises, and what the caller then catches: an object
// of exactly this class with this message (empty: not checked).
struct RaisedError {
    const char* why;
    std::function<void()> raise;
    // Referring to a type_info is fine in a static table: the objects that typeid names live until
    // the program ends.
    const std::type_info& arrives;
    std::string message;
};

std::ostream& operator<<(std::ostream& out, const RaisedError& row)
{
    return out << row.why;
}

// ios_base::failure derives from system_error and yet arrives as itself, whereas a plain
// system_error arrives as runtime_error. In the second case the text is still the full one, with
// the description of the code that system_error appends.
const RaisedError raisedErrors[] = {
    {"a standard error", [] { throw std::out_of_range("index 9 of 3"); }, typeid(std::out_of_range), "index 9 of 3"},
    {"a stream failure keeps its code", [] { throw std::ios_base::failure("stream closed"); },
     typeid(std::ios_base::failure), std::ios_base::failure("stream closed").what()},
    {"a class derived from a standard one arrives as that one",
     [] { throw std::system_error(std::make_error_code(std::errc::result_out_of_range), "scaling"); },
     typeid(std::runtime_error),
     std::system_error(std::make_error_code(std::errc::result_out_of_range), "scaling").what()},
    {"an error that copies itself arrives as itself", [] { boost::throw_exception(boost::bad_any_cast()); },
     typeid(boost::wrapexcept<boost::bad_any_cast>), boost::bad_any_cast().what()},
    {"anything else", [] { throw 42; }, typeid(boost::unknown_exception), ""},
};

TEST(InterpreterFunction, OtherErrorsArriveWithTheirClassAndMessage)
{
    for (const Path& path : everyPath) {
        // One interpreter serves all rows of a path, so each row after the first also shows that
        // the distributor still works after the previous error.
        Interpreter interpreter(behaviour(path.completion, path.startBeforeDelivery));
        for (const RaisedError& row : raisedErrors) {
            SCOPED_TRACE(testing::PrintToString(row) + ", " + testing::PrintToString(path));
            // Takes the place of the previous row's function. Capturing `row` by reference works
            // because the table outlives every call.
            interpreter.distributor->registerTextFunction(function, [&row](const std::u16string&) -> std::u16string {
                row.raise();
                // Not reached, as each row throws; it gives the lambda a return value on its
                // normal path.
                return u"";
            });
            try {
                metric::callInterpreterFunction(function, u"x");
                ADD_FAILURE() << "no error";
            } catch (const std::exception& error) {
                // The handler accepts any std::exception, so the exact class has to be checked
                // separately.
                EXPECT_EQ(typeid(error), row.arrives) << typeid(error).name();
                if (!row.message.empty()) {
                    EXPECT_EQ(error.what(), row.message);
                }
            }
        }
    }
}

TEST(InterpreterFunction, WithoutInterpreterTheCallFailsBeforeAnythingIsSubmitted)
{
    struct Case {
        const char* why;
        std::shared_ptr<tvm::TVM> vm;
        const char* message;
    };
    const Case cases[] = {
        {"VM without a distributor", std::make_shared<tvm::TVM>(nullptr), "No CmdDistributor available"},
        {"no current VM", nullptr, "No current TVM available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Makes this VM current for the calling thread until the end of the iteration. With null
        // there is no current VM, which gives the second message and not the one about the
        // distributor.
        tvm::Factory::CurrentTVMScope current(c.vm);
        try {
            metric::callInterpreterFunction(function, u"x");
            ADD_FAILURE() << "no error";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.getExecutionStatus(), tlutil::cmddistributor::Failed);
            EXPECT_STREQ(error.what(), c.message);
            // The error comes from the calling side, so it carries neither an interpreter stack
            // nor causes.
            EXPECT_TRUE(error.GetCauses().empty());
            EXPECT_TRUE(error.GetStack().empty());
        }
    }
}

TEST(InterpreterFunction, UndefinedFunctionIsTheInterpretersError)
{
    // Nothing is registered here, so the lookup of the name fails in the distributor and the error
    // comes back like one raised by a function.
    Interpreter interpreter;
    try {
        metric::callInterpreterFunction("no.such.function", u"x");
        FAIL() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.GetFuncName(), "no.such.function");
        EXPECT_THAT(error.what(), HasSubstr("Undefined function 'no.such.function'"));
    }
}

TEST(InterpreterFunction, OnlyTheLaterOfTwoDeliveriesBeforeStartReachesTheCaller)
{
    Interpreter interpreter(behaviour(Completion::TypedValue, false));
    CmdDistributor::Behaviour twice = behaviour(Completion::TypedValue, false);
    // The behaviour given to the constructor is replaced as a whole before the first call: same
    // completion form and start order, with the second delivery added.
    twice.deliverTwice = true;
    interpreter.distributor->setBehaviour(twice);
    interpreter.distributor->registerTextFunction(function, [](const std::u16string&) { return u"answer"; });
    // Both deliveries arrive before the start is reported, so the second, which holds the real
    // answer, replaces the first and the caller does not see the superseded one.
    EXPECT_EQ(metric::callInterpreterFunction(function, u"x"), u"answer");
    // The caller can return while a worker is still finishing the request. The counter is read
    // after the distributor has gone idle, so that a late refusal would be included.
    interpreter.distributor->waitUntilIdle();
    EXPECT_EQ(interpreter.distributor->refusedDeliveries(), 0u);
}

TEST(InterpreterFunction, AfterStartTheFirstDeliveryWinsAndTheSecondIsRefused)
{
    // Differs from the defaults in the second delivery alone, so the start keeps its default
    // place, ahead of both deliveries.
    CmdDistributor::Behaviour twice;
    twice.deliverTwice = true;
    Interpreter interpreter(twice);
    interpreter.distributor->registerTextFunction(function, [](const std::u16string&) { return u"answer"; });
    try {
        metric::callInterpreterFunction(function, u"x");
        FAIL() << "the superseded delivery did not arrive";
    } catch (const RuntimeException& error) {
        // The first delivery is the error marked as superseded. Once the request has started it
        // settles the result, and the real answer that follows is the one refused delivery counted
        // below.
        EXPECT_STREQ(error.what(), "Superseded delivery.");
    }
    interpreter.distributor->waitUntilIdle();
    EXPECT_EQ(interpreter.distributor->refusedDeliveries(), 1u);
}

TEST(InterpreterFunction, UnansweredRequestBreaksThePromise)
{
    // Each of the three behaviours changes one default, so each case reaches the broken promise by
    // a different route: the delegate is not accepted, is accepted and then dropped, or its
    // promise is given up.
    CmdDistributor::Behaviour refuse;
    refuse.takeDelegate = false;
    CmdDistributor::Behaviour drop;
    drop.fate = CmdDistributor::Fate::DropDelegate;
    CmdDistributor::Behaviour release;
    release.fate = CmdDistributor::Fate::ReleasePromise;
    const std::pair<const char*, CmdDistributor::Behaviour> cases[] = {
        {"delegate not taken", refuse},
        {"delegate dropped unanswered", drop},
        {"promise released", release},
    };
    for (const auto& [why, how] : cases) {
        SCOPED_TRACE(why);
        Interpreter interpreter(how);
        interpreter.distributor->registerTextFunction(function, [](const std::u16string&) { return u"answer"; });
        // A call whose answer can no longer come has to end with an error; otherwise the caller
        // would wait forever.
        EXPECT_THROW(metric::callInterpreterFunction(function, u"x"), boost::broken_promise);
    }
}

TEST(InterpreterFunction, RefusedDelegateMeansTheRequestNeverRuns)
{
    CmdDistributor::Behaviour refuse;
    refuse.takeDelegate = false;
    Interpreter interpreter(refuse);
    interpreter.distributor->registerTextFunction(function, [](const std::u16string&) { return u"answer"; });
    EXPECT_THROW(metric::callInterpreterFunction(function, u"x"), boost::broken_promise);
    interpreter.distributor->waitUntilIdle();
    // The broken promise alone does not tell whether the function ran. The counter does, once the
    // distributor is idle and no request can still be on its way to a worker.
    EXPECT_EQ(interpreter.distributor->requestsRun(), 0u);
}

TEST(InterpreterFunction, EachCallIsANewRequestThatLeavesTheQueueOnCompletion)
{
    Interpreter interpreter;
    std::vector<foundation::msg_svc::exchange::IDType> seen;
    // The identifiers are recorded before the answer is returned, so both are in `seen` by the
    // time the two calls have come back.
    interpreter.answerWith([&seen](const std::vector<const txArray*>&, const CallContext& context) {
        // The request has to stay in the queue while it runs and leave it on completion, not when
        // a worker picks it up.
        EXPECT_EQ(context.dequeueMode, tlutil::cmddistributor::WhenToDequeue::OnCompletion);
        seen.push_back(context.requestID);
        return std::vector<txArray*> {text(u"same")};
    });
    EXPECT_EQ(metric::callInterpreterFunction(function, u"x"), u"same");
    EXPECT_EQ(metric::callInterpreterFunction(function, u"x"), u"same");
    // Fatal, because the next line indexes both entries.
    ASSERT_EQ(seen.size(), 2u);
    // Equal function, argument and answer must not lead to a shared request: each call gets an
    // identifier of its own.
    EXPECT_NE(seen[0], seen[1]);
}

// What the function answers and what the caller then receives.
struct Answer {
    const char* why;
    // A function rather than stored arrays, because each row is used once per completion form and
    // needs new arrays each time.
    std::function<std::vector<txArray*>()> outputs;
    std::u16string text;
    const char* error; // a part of the error message; null when the text is expected
};

std::ostream& operator<<(std::ostream& out, const Answer& answer)
{
    return out << answer.why;
}

// Builds a cell of one row with the elements in order, numbered from 0. An element that is not set
// stays absent, which the row using createCell(1, 1) directly makes use of.
txArray* cellOf(std::initializer_list<txArray*> elements)
{
    txArray* cell = matrix::createCell(1, elements.size());
    std::size_t index = 0;
    for (txArray* element : elements) {
        matrix::setCell(cell, index++, element);
    }
    return cell;
}

// The first output decides, and a cell with exactly one element is unwrapped once before the
// conversion to text. A cell holding a cell with "deep" is therefore still a cell after unwrapping
// and is refused as class cell, while a cell holding the number 1 is refused as class double. A
// cell with two elements is not unwrapped at all.
const Answer answers[] = {
    {"a character array", [] { return std::vector<txArray*> {text(u"abc")}; }, u"abc", nullptr},
    {"an empty character array", [] { return std::vector<txArray*> {text(u"")}; }, u"", nullptr},
    {"two outputs: only the first is read",
     [] {
         return std::vector<txArray*> {text(u"one"), text(u"two")};
     },
     u"one", nullptr},
    {"a one-element cell holding text", [] { return std::vector<txArray*> {cellOf({text(u"in a cell")})}; },
     u"in a cell", nullptr},
    {"no output", [] { return std::vector<txArray*> {}; }, u"", "0 output(s); at least 1 expected"},
    {"a null output", [] { return std::vector<txArray*> {nullptr}; }, u"", "feval returned null."},
    {"a two-element cell",
     [] {
         return std::vector<txArray*> {cellOf({text(u"a"), text(u"b")})};
     },
     u"", "class cell cannot be converted to text"},
    {"a one-element cell holding a number", [] { return std::vector<txArray*> {cellOf({matrix::createDouble(1)})}; },
     u"", "class double cannot be converted to text"},
    {"a one-element cell whose element is absent", [] { return std::vector<txArray*> {matrix::createCell(1, 1)}; }, u"",
     "element is absent"},
    {"a cell in a cell: only one level is unwrapped",
     [] { return std::vector<txArray*> {cellOf({cellOf({text(u"deep")})})}; }, u"",
     "class cell cannot be converted to text"},
    {"a number", [] { return std::vector<txArray*> {matrix::createDouble(3)}; }, u"",
     "class double cannot be converted to text"},
};

TEST(InterpreterFunction, ConvertsTheFirstOutputOrReportsWhyNot)
{
    for (Completion completion : {Completion::TypedValue, Completion::SerializedArrays}) {
        Interpreter interpreter(behaviour(completion, true));
        for (const Answer& answer : answers) {
            SCOPED_TRACE(testing::PrintToString(answer)
                         + (completion == Completion::TypedValue ? ", typed" : ", serialized"));
            // Registered again for each row; the call below finishes within the same iteration, so
            // the captured `answer` is still valid when the function runs.
            interpreter.answerWith(
                [&](const std::vector<const txArray*>&, const CallContext&) { return answer.outputs(); });
            // A null `error` marks the rows that succeed; for them `text` is the whole expected
            // answer.
            if (answer.error == nullptr) {
                EXPECT_EQ(metric::callInterpreterFunction(function, u"x"), answer.text);
                continue;
            }
            try {
                metric::callInterpreterFunction(function, u"x");
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& error) {
                // Compares a part of the message, so the surrounding wording may change. An error
                // of a class not derived from std::runtime_error leaves the handler and ends the
                // test.
                EXPECT_THAT(error.what(), HasSubstr(answer.error));
            }
        }
    }
}

TEST(InterpreterFunction, OutputsAsDataArraysAreRefused)
{
    // The function itself succeeds in both cases. The two completion forms differ in the message
    // by which the caller learns that its outputs could not be taken.
    const std::pair<Completion, const char*> cases[] = {
        {Completion::DataArrayList, "Cannot create completed event from :"},
        {Completion::DataArrayRecord, "Not implemented"},
    };
    for (const auto& [completion, message] : cases) {
        SCOPED_TRACE(message);
        Interpreter interpreter(behaviour(completion, true));
        interpreter.distributor->registerTextFunction(function, [](const std::u16string&) { return u"answer"; });
        try {
            metric::callInterpreterFunction(function, u"x");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(message));
        }
    }
}

TEST(InterpreterFunction, EmptyArgumentIsOneEmptyCharacterArray)
{
    for (Completion completion : {Completion::TypedValue, Completion::SerializedArrays}) {
        Interpreter interpreter(behaviour(completion, true));
        interpreter.answerWith([](const std::vector<const txArray*>& inputs, const CallContext& context) {
            // The caller requests exactly one output, even though a function may return more.
            EXPECT_EQ(context.outputCount, 1u);
            if (inputs.size() != 1 || inputs[0] == nullptr) {
                // A fatal assertion cannot be used in a lambda that returns a value. Throwing
                // stops before the array is read, and the error reaches the test through the call.
                throw std::runtime_error("expected one input");
            }
            EXPECT_EQ(inputs[0]->getClassID(), txClassID::Char);
            // One row and no columns: an empty argument is still passed as an array, neither left
            // out nor shaped 0 by 0.
            EXPECT_EQ(inputs[0]->getDims(), (std::vector<std::size_t> {1, 0}));
            return std::vector<txArray*> {text(u"seen")};
        });
        EXPECT_EQ(metric::callInterpreterFunction(function, u""), u"seen");
    }
}

TEST(InterpreterFunction, ErrorStreamIsDiscardedAndOutputStreamKept)
{
    Interpreter interpreter;
    interpreter.answerWith([](const std::vector<const txArray*>& inputs, const CallContext& context) {
        // Both texts are written before the argument is looked at, so the call under test and the
        // control call produce the same output.
        context.writeError(u"error text\n");
        context.writeOutput(u"output text\n");
        // The argument tells the two calls apart. The control call uses default options, so the
        // checks of the discarding sink below do not apply to it.
        if (matrix::get_ustring(inputs.at(0)) != u"kept") {
            return std::vector<txArray*> {text(u"control")};
        }
        // The VM adapted both sinks; the error sink ends in a discarding buffer.
        const auto* err = dynamic_cast<const tvm::AdaptedSink*>(context.errorSink);
        const auto* out = dynamic_cast<const tvm::AdaptedSink*>(context.outputSink);
        // Stream 0 is the output and stream 1 the error stream; mixed-up sinks would fail here
        // even if both were adapted.
        EXPECT_TRUE(err != nullptr && err->getStream() == 1);
        EXPECT_TRUE(out != nullptr && out->getStream() == 0);
        // The check above is not fatal, so a failed cast must not be dereferenced.
        if (err != nullptr) {
            const auto* buffered = dynamic_cast<const tlutil::io::StreamBufferSink*>(err->getTarget().get());
            EXPECT_TRUE(buffered != nullptr
                        && dynamic_cast<tlutil::io::TLNoOutputStreamBuffer*>(buffered->getBuffer().get()) != nullptr);
        }
        return std::vector<txArray*> {text(matrix::get_ustring(inputs.at(0)))};
    });
    // Both captures start before the call and end after it has returned. The function writes
    // before it answers, so its text falls within them.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const std::u16string answer = metric::callInterpreterFunction(function, u"kept");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, u"kept");
    EXPECT_THAT(err, testing::Not(HasSubstr("error text")));
    EXPECT_THAT(out, HasSubstr("output text"));

    // Default options, as a control, would have shown the text.
    testing::internal::CaptureStderr();
    // Submitted without options, so the error stream is not discarded. This shows that the text
    // missing above was suppressed by the call and not lost by the distributor or the capture.
    // `get` waits until the function is done.
    cmddistributor::submitFunctionCall(interpreter.distributor, function, u"x").get();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("error text"));
}

TEST(InterpreterFunction, WaitCallbackRunsOnTheWaitingThread)
{
    std::promise<boost::thread::id> waiter;
    std::shared_future<boost::thread::id> waiting = waiter.get_future().share();
    CmdDistributor::Behaviour withCallback;
    // A std::promise takes one value, so a second run of the callback would throw; the test
    // therefore also expects it to run just once.
    withCallback.waitCallback = [&waiter] { waiter.set_value(boost::this_thread::get_id()); };
    Interpreter interpreter(withCallback);
    // The function answers only once the caller waits, so the caller meets an empty slot.
    interpreter.distributor->registerTextFunction(function, [waiting](const std::u16string&) {
        // Blocks the worker until the callback has run. If the callback were skipped, the function
        // would not answer and the call would not return.
        waiting.wait();
        return u"answer";
    });
    EXPECT_EQ(metric::callInterpreterFunction(function, u"x"), u"answer");
    // The callback must run on the thread that made the call, not on one of the distributor's
    // workers.
    EXPECT_EQ(waiting.get(), boost::this_thread::get_id());
}

// Holds a function's evaluation until the test lets it go.
class Gate {
public:
    // Works because `open_` is declared, and so initialised, before `opened_`. The shared future
    // lets more than one evaluation wait at the same gate.
    Gate() : opened_(open_.get_future().share()) { }
    // May be called once per gate; a second set_value throws std::future_error.
    void open() { open_.set_value(); }
    // Returns immediately when the gate is already open.
    void pass() const { opened_.wait(); }

private:
    std::promise<void> open_;
    std::shared_future<void> opened_;
};

TEST(InterpreterFunction, InterruptedWaitLeavesWithThreadInterrupted)
{
    Interpreter interpreter;
    Gate gate;
    interpreter.distributor->registerTextFunction(function, [&gate](const std::u16string&) {
        // Keeps the answer back while the gate is closed, so the wait cannot end normally before
        // the interruption takes effect.
        gate.pass();
        return u"late";
    });
    auto vm = tvm::Factory::getCurrentLocalTVM();
    std::promise<bool> interrupted;
    boost::thread caller([&] {
        // The current VM belongs to a thread, so the new thread has to install the one taken from
        // the test's thread; otherwise the call would fail with "No current TVM available".
        tvm::Factory::CurrentTVMScope current(vm);
        try {
            metric::callInterpreterFunction(function, u"x");
            interrupted.set_value(false);
        } catch (const boost::thread_interrupted&) {
            interrupted.set_value(true);
        }
    });
    // The request is pending; an interruption requested now takes effect at the wait at the latest.
    caller.interrupt();
    // Waits for the outcome: true when the call was left through boost::thread_interrupted, false
    // when it returned an answer.
    EXPECT_TRUE(interrupted.get_future().get());
    caller.join();
    // The request outlives the interrupted caller, and its worker is still held at the gate.
    // Opening it lets the late answer finish with nobody waiting for it.
    gate.open();
    // The function refers to `gate`, which is destroyed before `interpreter`, so the worker has to
    // be finished with it before the test returns.
    interpreter.distributor->waitUntilIdle();
}

TEST(InterpreterFunction, ResultHandleCancelsOnlyThroughItsTask)
{
    // A single worker makes the queue predictable. No VM is needed, as the requests go straight to
    // the distributor.
    auto distributor = boost::make_shared<CmdDistributor>(1);
    Gate gate;
    distributor->registerTextFunction(function, [&gate](const std::u16string& arg) {
        gate.pass();
        return arg;
    });
    // The first request occupies the only worker, so the second stays queued.
    auto first = cmddistributor::submitFunctionCall(distributor, function, u"first");
    // Chosen before submission and given both to the request and to the task reference; the shared
    // identifier is how cancel finds the request.
    const foundation::msg_svc::exchange::IDType id;
    tvm::Future<std::u16string> second(cmddistributor::submitFunctionCall(distributor, function, u"second", {}, id),
                                       std::make_shared<tvm::detail::CmdDistributorTaskReference>(distributor, id));
    // The request is still queued and can be removed. The second attempt finds nothing under that
    // identifier any more, hence NotFound.
    EXPECT_EQ(second.cancel(false), tvm::TaskReference::CancelStatus::Cancelled);
    EXPECT_EQ(second.cancel(false), tvm::TaskReference::CancelStatus::NotFound);
    try {
        second.get();
        ADD_FAILURE() << "cancelled request answered";
    } catch (const RuntimeException& error) {
        // Cancelling completes the future with an error of status Interrupted, so a caller that
        // waits on the result is not left hanging.
        EXPECT_EQ(error.getExecutionStatus(), tlutil::cmddistributor::Interrupted);
    }
    gate.open();
    // Cancelling the second request does not touch the first, which returns its own argument once
    // the gate is open.
    EXPECT_EQ(first.get(), u"first");

    // A handle with neither a task nor a valid future. Without a task, cancel reports NoTask and
    // setReadyToExecute does nothing that fails; reading it gives Boost's error for a future
    // without a shared state.
    tvm::Future<std::u16string> bare(boost::unique_future<std::u16string>(), nullptr);
    EXPECT_EQ(bare.cancel(true), tvm::TaskReference::CancelStatus::NoTask);
    EXPECT_NO_THROW(bare.setReadyToExecute());
    EXPECT_THROW(bare.get(), boost::future_uninitialized);
    try {
        // Continuations are refused with an error, so a caller cannot register one and then wait
        // for it in vain.
        bare.addContinuation([] {});
        ADD_FAILURE() << "continuation accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "then is unsupported");
    }
}

} // namespace
