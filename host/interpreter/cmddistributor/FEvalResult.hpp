#pragma once

#include "host/interpreter/cmddistributor/IIPResult.hpp"
#include "host/interpreter/cmddistributor/detail/OwnedMutex.hpp"
#include "host/interpreter/cmddistributor/detail/Serializer.hpp"
#include "host/interpreter/telvardata/Array.hpp"

#include <boost/any.hpp>

#include <memory>
#include <vector>

namespace cmddistributor {

// The result of a function call. Its outputs are held in one of four forms and can be taken
// once; the reader holds mutex() while it reads them and then marks them moved out. Reading or
// changing the outputs without holding mutex() throws std::logic_error.
class FEvalResult : public IIPResult {
public:
    enum class Form : int {
        TypedValue = 0,
        SerializedArrays = 1,
        DataArrays = 2,
        MovedOut = 3,
    };

    static std::unique_ptr<FEvalResult> withTypedValue(foundation::msg_svc::exchange::IDType id,
                                                       boost::optional<RuntimeException> error, boost::any value);
    static std::unique_ptr<FEvalResult> withSerializedArrays(foundation::msg_svc::exchange::IDType id,
                                                             boost::optional<RuntimeException> error,
                                                             std::vector<detail::ByteVector> arrays);
    static std::unique_ptr<FEvalResult> withDataArrays(foundation::msg_svc::exchange::IDType id,
                                                       boost::optional<RuntimeException> error,
                                                       std::vector<foundation::telvardata::Array> arrays);
    ~FEvalResult() override;

    detail::OwnedMutex& mutex() { return mutex_; }
    Form getForm() const;
    boost::any& typedValue();
    std::vector<detail::ByteVector>& serializedArrays();
    std::vector<foundation::telvardata::Array>& dataArrays();
    // Drops the outputs; the record is in form MovedOut from now on.
    void setMovedOut();

private:
    FEvalResult(foundation::msg_svc::exchange::IDType id, boost::optional<RuntimeException> error, Form form);
    void requireLock(const char* operation) const;

    detail::OwnedMutex mutex_;
    Form form_;
    boost::any typedValue_;
    std::vector<detail::ByteVector> serializedArrays_;
    std::vector<foundation::telvardata::Array> dataArrays_;
};

} // namespace cmddistributor
