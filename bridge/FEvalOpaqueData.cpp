/*
 * Converts between text and interpreter arrays for one function call. On the way in, inputs()
 * builds a new array from the stored argument, and serializedInputs() turns that array into bytes
 * and destroys it. On the way out, createResult turns the output arrays into text and wraps it in
 * an FEvalResult.
 */
#include "bridge/FEvalOpaqueData.hpp"

#include "bridge/ResultExtraction.hpp"
#include "host/interpreter/cmddistributor/FEvalResult.hpp"
#include "host/interpreter/cmddistributor/detail/Serializer.hpp"
#include "host/interpreter/matrix/txArray.hpp"
#include "host/interpreter/tlutil/cmddistributor/LockBFLHelper.hpp"

#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace cmddistributor {

FEvalOpaqueData::FEvalOpaqueData(std::u16string argument)
    : FEvalOpaqueInputData {std::tuple<std::u16string>(std::move(argument))}
{
}

FEvalOpaqueData::~FEvalOpaqueData() = default;

std::vector<detail::ByteVector> FEvalOpaqueData::serializedInputs()
{
    // Held until return, so the array is created, serialized and destroyed under one lock; both
    // the normal and the throwing path free it.
    tlutil::cmddistributor::LockBFLHelper lock;
    std::vector<txArray*> arrays = inputs();
    try {
        std::vector<detail::ByteVector> bytes = detail::serializeTxArrays(arrays);
        detail::nullSafeTxVecDestroy(arrays);
        return bytes;
    } catch (...) {
        detail::nullSafeTxVecDestroy(arrays);
        throw;
    }
}

std::vector<txArray*> FEvalOpaqueData::inputs()
{
    const std::u16string& argument = std::get<0>(input);
    std::vector<txArray*> arrays;
    // Reserving first means push_back cannot throw for lack of memory and leak the new raw array.
    arrays.reserve(1);
    txArray* array = matrix::create(argument.data(), argument.size());
    arrays.push_back(array);
    return arrays;
}

void FEvalOpaqueData::notifyStarted()
{
}

std::unique_ptr<IIPResult> FEvalOpaqueData::createResult(const std::vector<foundation::telvardata::Array>& outputs)
{
    // Outputs in this form are refused; only the txArray overload yields a result.
    throw std::runtime_error(std::string("Cannot create completed event from :") + typeid(outputs).name());
}

std::unique_ptr<IIPResult> FEvalOpaqueData::createResult(const foundation::msg_svc::exchange::IDType& id,
                                                         const std::vector<txArray*>& outputs)
{
    return FEvalResult::withTypedValue(id, boost::none, boost::any(convertOutputsToText(outputs)));
}

bool FEvalOpaqueData::isInterruptible()
{
    return false;
}

} // namespace cmddistributor
