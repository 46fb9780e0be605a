/*
 * Carries a text call through the interpreter's command distributor and waits for its end, and
 * reads such answers as counts. call() wraps the argument in a TextCallData and registers a
 * request for it with a SlotDelegate; the delegate fills an OutcomeSlot on which call() sleeps.
 * Answer and outcome travel apart: the slot only says how the call ended, and the text is read
 * from the data afterwards. InterpreterEvaluator builds on call() and accepts nothing but plain
 * decimal digits.
 */
#include "dashboard/run/InterpreterSession.hpp"

#include "host/foundation/i18n/ustring.hpp"
#include "host/interpreter/cmddistributor/CmdDistributor.hpp"
#include "host/interpreter/cmddistributor/CmdRequest.hpp"
#include "host/interpreter/cmddistributor/FEvalIIP.hpp"
#include "host/interpreter/cmddistributor/IIPResult.hpp"
#include "host/interpreter/cmddistributor/PromiseDelegate.hpp"
#include "host/interpreter/cmddistributor/RunOptions.hpp"
#include "host/interpreter/cmddistributor/RuntimeException.hpp"
#include "host/interpreter/matrix/txArray.hpp"
#include "host/interpreter/msg_svc/IDType.hpp"
#include "host/interpreter/tlutil/contextmgr/TvmID.hpp"
#include "host/interpreter/tvm/TVM.hpp"

#include <boost/exception_ptr.hpp>
#include <boost/make_shared.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace qddash {
namespace {

using foundation::msg_svc::exchange::IDType;

// The caller's side of one call: the text input, and the text answer that
// the worker stores before it completes the request.
class TextCallData : public cmddistributor::FEvalIIP::Data {
public:
    explicit TextCallData(std::u16string argument) : argument_(std::move(argument)) { }

    std::vector<cmddistributor::detail::ByteVector> serializedInputs() override
    {
        throw std::logic_error("qd-dashboard: serialized inputs are not offered");
    }
    std::vector<txArray*> inputs() override { return {matrix::create(argument_.data(), argument_.size())}; }
    void notifyStarted() override { }
    std::unique_ptr<cmddistributor::IIPResult>
    createResult(const std::vector<foundation::telvardata::Array>& /*outputs*/) override
    {
        throw std::logic_error("qd-dashboard: data-array answers are not taken");
    }
    std::unique_ptr<cmddistributor::IIPResult> createResult(const IDType& id,
                                                            const std::vector<txArray*>& outputs) override
    {
        // Only the first output is looked at; more are ignored.
        if (outputs.empty() || outputs.front() == nullptr) {
            throw std::runtime_error("the interpreter function gave no output");
        }
        // The text stays here and the returned result does not carry it, so call() has to keep the
        // data until it has read the answer.
        answer_ = matrix::get_ustring(outputs.front());
        return std::make_unique<cmddistributor::IIPResult>(id, boost::none);
    }
    bool isInterruptible() override { return false; }

    // To be read only after the slot's wait() has returned an answer: the slot's mutex is what
    // makes the worker's write visible to the caller.
    const std::u16string& getAnswer() const { return answer_; }

private:
    std::u16string argument_;
    std::u16string answer_;
};

class TextCallRequest : public cmddistributor::CmdRequest {
public:
    explicit TextCallRequest(boost::shared_ptr<cmddistributor::FEvalIIP> iip)
        : CmdRequest(cmddistributor::IqmStreamID::Unattached, nullptr, nullptr), iip_(std::move(iip))
    {
    }
    boost::shared_ptr<cmddistributor::IIP> getIIP() const override { return iip_; }

private:
    // Shared, so that the call's description lives as long as the request does.
    boost::shared_ptr<cmddistributor::FEvalIIP> iip_;
};

// One request's outcome (null for an answer, else the error), handed from
// the thread that completes the request to the caller. A request answered
// on the caller's own thread finds it filled: then nothing sleeps or wakes,
// where a std::promise would make a system call to wake nobody.
class OutcomeSlot {
public:
    // A slot abandoned before stays so.
    void fill(boost::exception_ptr outcome)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // The first to leave Empty wins; a later outcome is dropped without an error.
            if (state_ != State::Empty) {
                return;
            }
            outcome_ = std::move(outcome);
            state_ = State::Filled;
        }
        // Notified outside the lock, so that the woken caller need not wait for it. The caller may
        // even see the state and return before this line runs, which is why the delegate shares
        // ownership of the slot.
        changed_.notify_one();
    }
    // Nobody will fill it.
    void abandon()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // releasePromise() abandons the slot without asking whether it was filled, so an
            // outcome that is already there has to survive this.
            if (state_ == State::Empty) {
                state_ = State::Abandoned;
            }
        }
        changed_.notify_one();
    }
    // The outcome once it is there, or null when the slot was abandoned.
    std::optional<boost::exception_ptr> wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition covers wake-ups without cause as well as a slot filled before the caller
        // got here, whose notification nobody heard.
        changed_.wait(lock, [this] { return state_ != State::Empty; });
        // Two levels to tell apart: no value means abandoned, a null pointer in it an answer, any
        // other pointer the error.
        return state_ == State::Filled ? std::optional<boost::exception_ptr>(outcome_) : std::nullopt;
    }

private:
    // Empty changes once, to Filled or to Abandoned, and neither changes again.
    enum class State { Empty, Filled, Abandoned };

    // Guards state_ and outcome_.
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Empty;
    boost::exception_ptr outcome_;
};

// Fills the caller's slot with the request's completion; an error record or
// a delivered error becomes the exception the waiting caller receives. A
// delegate dropped or released unanswered abandons the slot rather than
// leaving the caller waiting for ever.
class SlotDelegate : public cmddistributor::PromiseDelegate {
public:
    explicit SlotDelegate(std::shared_ptr<OutcomeSlot> slot) : slot_(std::move(slot)) { }
    ~SlotDelegate() override
    {
        if (!filled_) {
            slot_->abandon();
        }
    }

    SlotDelegate(const SlotDelegate&) = delete;
    SlotDelegate& operator=(const SlotDelegate&) = delete;

    bool deliverResult(std::unique_ptr<cmddistributor::IIPResult> result) override
    {
        const boost::optional<cmddistributor::RuntimeException>& error = result->getError();
        // copy_exception() takes a copy of the error, so the outcome does not depend on the
        // result, which is destroyed when this call ends.
        return fill(error ? boost::copy_exception(*error) : boost::exception_ptr());
    }
    bool deliverError(boost::exception_ptr error) override
    {
        // A null pointer in the slot means success, so an error delivered as null is replaced by a
        // general one.
        return fill(error ? error : boost::copy_exception(std::runtime_error("the interpreter failed")));
    }
    // The callback is not kept: the caller waits on the slot.
    void setWaitCallback(boost::function<void()> /*callback*/) override { }
    boost::optional<tlutil::cmddistributor::inExecutionStatus> start() override
    {
        startedFlag() = true;
        return boost::none;
    }
    void releasePromise() override { slot_->abandon(); }

private:
    bool fill(const boost::exception_ptr& outcome)
    {
        if (filled_) {
            throw std::logic_error("qd-dashboard: a second answer to one request");
        }
        // Set before the slot is filled, so the destructor no longer abandons it. A second answer
        // throws above, where the slot alone would have dropped it quietly.
        filled_ = true;
        // From here on the caller may wake and go on while this thread is still busy below.
        slot_->fill(outcome);
        tryRunTask();
        return isStarted();
    }

    std::shared_ptr<OutcomeSlot> slot_;
    bool filled_ = false;
};

} // namespace

// vm_ is built from distributor_, which works only while the class declares distributor_ first, as
// members are made in the order of their declaration.
InterpreterSession::InterpreterSession(std::size_t workerCount)
    : distributor_(boost::make_shared<cmddistributor::CmdDistributor>(workerCount)),
      vm_(std::make_shared<tvm::TVM>(distributor_))
{
}

InterpreterSession::~InterpreterSession() = default;

void InterpreterSession::registerTextFunction(const std::string& name, TextFunction function, bool fromData)
{
    distributor_->registerTextFunction(name, std::move(function),
                                       fromData ? cmddistributor::CmdDistributor::Answers::FromData
                                                : cmddistributor::CmdDistributor::Answers::Computed);
}

std::u16string InterpreterSession::call(const std::string& functionName, const std::u16string& argument) const
{
    auto data = boost::make_shared<TextCallData>(argument);
    auto iip = boost::make_shared<cmddistributor::FEvalIIP>(
        functionName, 1, data, cmddistributor::IqmStreamID::Unattached, nullptr, nullptr,
        tlutil::contextmgr::UndefinedTvmID, tlutil::contextmgr::UndefinedTvmID, false, "qd-dashboard");
    const auto request = boost::make_shared<TextCallRequest>(iip);

    const auto slot = std::make_shared<OutcomeSlot>();
    std::unique_ptr<cmddistributor::PromiseDelegate> delegate = std::make_unique<SlotDelegate>(slot);
    cmddistributor::RunOptions options;
    const IDType id;
    // Kept until call() ends, so the deleter runs on every way out, by exception too, and not
    // before the wait is over.
    const std::unique_ptr<cmddistributor::CmdDistributor::Tracked,
                          cmddistributor::CmdDistributor::RequestTrackingDeleter>
        tracking(distributor_->registerRequest(request, delegate, options, id, false, nullptr));
    // registerRequest() empties this pointer when it takes the request. If the delegate is still
    // here, nobody would fill the slot while this function holds it, and the wait below would
    // never end.
    if (delegate) {
        throw std::runtime_error("the interpreter did not take the request for \"" + functionName + "\"");
    }
    distributor_->runRequest(tracking.get(), id, std::move(options), 0);

    const std::optional<boost::exception_ptr> error = slot->wait();
    if (!error) {
        throw std::runtime_error("the interpreter gave no answer for \"" + functionName + "\"");
    }
    if (*error) {
        // Raises the interpreter's error on the caller's own thread, where its handlers can catch
        // it.
        boost::rethrow_exception(*error);
    }
    return data->getAnswer();
}

InterpreterEvaluator::InterpreterEvaluator(const InterpreterSession& session, ArtifactName nameOf)
    : session_(session), nameOf_(std::move(nameOf))
{
}

std::uint64_t InterpreterEvaluator::evaluate(const std::u16string& functionName, const alm::Artifact& artifact)
{
    const std::string name = fl::i18n::ustring_to_utf8(functionName);
    const std::u16string answer = session_.call(name, nameOf_(artifact));
    std::uint64_t count = 0;
    for (const char16_t c : answer) {
        const std::uint64_t digit = c - u'0';
        // The character tests come first, since digit is meaningless for anything but '0' to '9'.
        // The last test finds an overflow before it happens: at count 1844674407370955161 a digit
        // 5 gives exactly UINT64_MAX and passes, while a 6 lowers the bound to 1844674407370955160
        // and is refused.
        if (c < u'0' || c > u'9' || count > (UINT64_MAX - digit) / 10) {
            throw std::runtime_error("\"" + name + "\" answered \"" + fl::i18n::ustring_to_utf8(answer)
                                     + "\", which is not a count");
        }
        count = count * 10 + digit;
    }
    // An empty answer never enters the loop and would otherwise pass as a count of 0.
    if (answer.empty()) {
        throw std::runtime_error("\"" + name + "\" gave an empty answer, not a count");
    }
    return count;
}

} // namespace qddash
