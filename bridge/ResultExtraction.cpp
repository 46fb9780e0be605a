/*
 * Turns the record of a finished host function call into UTF-16 text, once. extractTextResult
 * locks the record, raises the error it may carry, and otherwise reads it by its form. A typed
 * value is moved out directly, while serialized arrays are rebuilt, converted by
 * convertOutputsToText and destroyed again. The record is marked as moved out only after the read
 * has succeeded.
 */
#include "bridge/ResultExtraction.hpp"

#include "host/interpreter/cmddistributor/FEvalResult.hpp"
#include "host/interpreter/cmddistributor/detail/Serializer.hpp"
#include "host/interpreter/matrix/txArray.hpp"
#include "host/interpreter/tlutil/cmddistributor/LockBFLHelper.hpp"
#include "host/interpreter/tlutil/cmddistributor/detail/Verify.hpp"

#include <boost/any.hpp>

#include <limits>
#include <mutex>
#include <stdexcept>

namespace cmddistributor {

std::u16string convertOutputsToText(const std::vector<txArray*>& outputs)
{
    tlutil::cmddistributor::detail::verifyMinimumOutputSize(1, outputs.size());
    const txArray* array = outputs.front();
    if (array == nullptr) {
        throw std::runtime_error("feval returned null.");
    }
    // One level is unwrapped: a cell inside the cell, or a cell of two elements, stays a cell and
    // goes on to the type check.
    if (array->getClassID() == txClassID::Cell && array->getNumberOfElements() == 1) {
        array = array->cells().empty() ? nullptr : array->cells().front();
        // An absent element is reported, never read through.
        if (array == nullptr) {
            throw std::runtime_error("feval returned a one-element cell whose element is absent.");
        }
    }
    // The pointer stays null for an array of another class, which shows the check a mismatch; the
    // bounds, 0 to the largest size_t, rule out no length.
    const txArray* charArray = array->getClassID() == txClassID::Char ? array : nullptr;
    tlutil::cmddistributor::detail::verifyTxArrayTypeAndSize(array, charArray, typeid(std::u16string), 0,
                                                             std::numeric_limits<std::size_t>::max());
    return matrix::get_ustring(array);
}

namespace {

std::u16string readOutputs(FEvalResult& record)
{
    switch (record.getForm()) {
    case FEvalResult::Form::TypedValue:
        return std::move(boost::any_cast<std::u16string&>(record.typedValue()));
    case FEvalResult::Form::SerializedArrays: {
        // Held until the arrays are destroyed, on the normal path and on the throwing one.
        tlutil::cmddistributor::LockBFLHelper lock;
        std::vector<txArray*> arrays = detail::deserializeTxArrays(record.serializedArrays());
        try {
            std::u16string text = convertOutputsToText(arrays);
            detail::nullSafeTxVecDestroy(arrays);
            return text;
        } catch (...) {
            // The vector holds raw pointers and would not free the arrays itself, so a failed
            // conversion has to destroy them before the error goes on.
            detail::nullSafeTxVecDestroy(arrays);
            throw;
        }
    }
    case FEvalResult::Form::DataArrays:
        throw std::runtime_error("Not implemented");
    case FEvalResult::Form::MovedOut:
        break;
    }
    throw std::logic_error("Cannot use FEvalResult results after move.");
}

} // namespace

std::u16string extractTextResult(IIPResult& delivered)
{
    auto& record = dynamic_cast<FEvalResult&>(delivered);
    // Held through the read and the marking, so two callers cannot both take the text.
    std::lock_guard lock(record.mutex());
    // A record that carries the interpreter's error reports a failure, whatever outputs it
    // holds: the error is raised and the record is left as it was.
    if (const boost::optional<RuntimeException>& error = record.getError()) {
        throw *error;
    }
    std::u16string text = readOutputs(record);
    record.setMovedOut();
    return text;
}

} // namespace cmddistributor
