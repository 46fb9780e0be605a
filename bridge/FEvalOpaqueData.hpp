#pragma once

#include "host/interpreter/cmddistributor/FEvalIIP.hpp"

#include <string>
#include <tuple>

namespace cmddistributor {

namespace detail {
// The input of a one-text function call.
struct FEvalOpaqueInputData {
    std::tuple<std::u16string> input;
};
} // namespace detail

// The library's side of a call with one text input and one text output: it turns the argument
// into the one input array and the first output back into text.
class FEvalOpaqueData : public FEvalIIP::Data, public detail::FEvalOpaqueInputData {
public:
    explicit FEvalOpaqueData(std::u16string argument);
    ~FEvalOpaqueData() override;

    std::vector<detail::ByteVector> serializedInputs() override;
    std::vector<txArray*> inputs() override;
    void notifyStarted() override;
    std::unique_ptr<IIPResult> createResult(const std::vector<foundation::telvardata::Array>& outputs) override;
    std::unique_ptr<IIPResult> createResult(const foundation::msg_svc::exchange::IDType& id,
                                            const std::vector<txArray*>& outputs) override;
    bool isInterruptible() override;
};

} // namespace cmddistributor
