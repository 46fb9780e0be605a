/*
 * Builds the outcome of a request and guards the outputs of a function call. Each factory fixes
 * the form and fills the one container that matches it; a reader then locks mutex(), asks
 * getForm() which accessor applies, takes the outputs and calls setMovedOut() before unlocking.
 * The identifier and error sit in the base class, do not change after construction and need no
 * lock.
 */
#include "host/interpreter/cmddistributor/FEvalResult.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace cmddistributor {

IIPResult::IIPResult(foundation::msg_svc::exchange::IDType id, boost::optional<RuntimeException> error)
    : id_(id), error_(std::move(error))
{
}

IIPResult::~IIPResult() = default;

tlutil::cmddistributor::inExecutionStatus IIPResult::getExecutionStatus() const
{
    // An error supplies its own status, so a result that carries one reads as Completed only if
    // the error itself says so.
    return error_ ? error_->getExecutionStatus() : tlutil::cmddistributor::Completed;
}

FEvalResult::FEvalResult(foundation::msg_svc::exchange::IDType id, boost::optional<RuntimeException> error, Form form)
    : IIPResult(id, std::move(error)), form_(form)
{
}

FEvalResult::~FEvalResult() = default;

std::unique_ptr<FEvalResult> FEvalResult::withTypedValue(foundation::msg_svc::exchange::IDType id,
                                                         boost::optional<RuntimeException> error, boost::any value)
{
    // The constructor is private, out of reach of std::make_unique. The value is stored without
    // the lock because no other thread can know the new record yet.
    std::unique_ptr<FEvalResult> result(new FEvalResult(id, std::move(error), Form::TypedValue));
    result->typedValue_ = std::move(value);
    return result;
}

std::unique_ptr<FEvalResult> FEvalResult::withSerializedArrays(foundation::msg_svc::exchange::IDType id,
                                                               boost::optional<RuntimeException> error,
                                                               std::vector<detail::ByteVector> arrays)
{
    std::unique_ptr<FEvalResult> result(new FEvalResult(id, std::move(error), Form::SerializedArrays));
    result->serializedArrays_ = std::move(arrays);
    return result;
}

std::unique_ptr<FEvalResult> FEvalResult::withDataArrays(foundation::msg_svc::exchange::IDType id,
                                                         boost::optional<RuntimeException> error,
                                                         std::vector<foundation::telvardata::Array> arrays)
{
    std::unique_ptr<FEvalResult> result(new FEvalResult(id, std::move(error), Form::DataArrays));
    result->dataArrays_ = std::move(arrays);
    return result;
}

void FEvalResult::requireLock(const char* operation) const
{
    if (!mutex_.isHeldByThisThread()) {
        throw std::logic_error(std::string("FEvalResult::") + operation + ": the record's lock is not held.");
    }
}

FEvalResult::Form FEvalResult::getForm() const
{
    requireLock("getForm");
    return form_;
}

boost::any& FEvalResult::typedValue()
{
    requireLock("typedValue");
    // The reference outlives the check above, so the caller must keep the lock for as long as it
    // uses it.
    return typedValue_;
}

std::vector<detail::ByteVector>& FEvalResult::serializedArrays()
{
    requireLock("serializedArrays");
    return serializedArrays_;
}

std::vector<foundation::telvardata::Array>& FEvalResult::dataArrays()
{
    requireLock("dataArrays");
    return dataArrays_;
}

void FEvalResult::setMovedOut()
{
    requireLock("setMovedOut");
    form_ = Form::MovedOut;
    // All three containers are emptied whatever the form was, so references obtained earlier now
    // show empty outputs.
    typedValue_ = boost::any();
    serializedArrays_.clear();
    dataArrays_.clear();
}

} // namespace cmddistributor
