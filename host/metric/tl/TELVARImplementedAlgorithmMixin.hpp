#pragma once

#include "host/alm/Artifact.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace metric::tl {

// How the host runs the TELVAR algorithm functions of wrapper algorithms:
// the host program installs one (usually over its interpreter).
class TELVARFunctionEvaluator {
public:
    virtual ~TELVARFunctionEvaluator();
    // The count that `functionName` answers for `artifact`.
    virtual std::uint64_t evaluate(const std::u16string& functionName, const alm::Artifact& artifact) = 0;
};

// Installs the process-wide evaluator (null removes it); returns the previous one.
std::shared_ptr<TELVARFunctionEvaluator> setTELVARFunctionEvaluator(std::shared_ptr<TELVARFunctionEvaluator> evaluator);
std::shared_ptr<TELVARFunctionEvaluator> getTELVARFunctionEvaluator();

// The part of a wrapper algorithm that names and runs its TELVAR function.
class TELVARImplementedAlgorithmMixin {
public:
    explicit TELVARImplementedAlgorithmMixin(std::u16string functionName);
    virtual ~TELVARImplementedAlgorithmMixin();

    const std::u16string& getTELVARFunctionName() const { return functionName_; }

protected:
    // Runs the function for `artifact` through the installed evaluator.
    // Throws std::runtime_error, naming the function, when none is installed.
    std::uint64_t evaluateTELVARFunction(const alm::Artifact& artifact) const;

private:
    std::u16string functionName_;
};

} // namespace metric::tl
