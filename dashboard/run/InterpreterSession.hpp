#pragma once

#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>
#include <string>

namespace cmddistributor {
class CmdDistributor;
}
namespace tvm {
class TVM;
}

namespace qddash {

// The host interpreter the dashboard runs its metrics against: a command
// distributor with its own worker threads and a VM over it. Functions are
// registered before the first call.
class InterpreterSession {
public:
    using TextFunction = std::function<std::u16string(const std::u16string& argument)>;

    explicit InterpreterSession(std::size_t workerCount);
    ~InterpreterSession();

    InterpreterSession(const InterpreterSession&) = delete;
    InterpreterSession& operator=(const InterpreterSession&) = delete;

    // With `fromData`, the function only reads data that stay as they are
    // all through the session and may run on several threads at once: the
    // distributor answers each request on the requesting thread.
    void registerTextFunction(const std::string& name, TextFunction function, bool fromData = false);

    // Runs `functionName` with the one text input `argument` on the
    // distributor and waits for its text answer. The interpreter's error
    // (cmddistributor::RuntimeException) reaches the caller unchanged.
    std::u16string call(const std::string& functionName, const std::u16string& argument) const;

    const std::shared_ptr<tvm::TVM>& getVM() const { return vm_; }

private:
    boost::shared_ptr<cmddistributor::CmdDistributor> distributor_;
    std::shared_ptr<tvm::TVM> vm_;
};

// Runs the wrapper algorithms' TELVAR functions through a session, naming
// each artifact to the function by the text `nameOf` gives for it, and
// reads the answer as a decimal count.
class InterpreterEvaluator : public metric::tl::TELVARFunctionEvaluator {
public:
    using ArtifactName = std::function<std::u16string(const alm::Artifact& artifact)>;

    InterpreterEvaluator(const InterpreterSession& session, ArtifactName nameOf);

    std::uint64_t evaluate(const std::u16string& functionName, const alm::Artifact& artifact) override;

private:
    const InterpreterSession& session_;
    ArtifactName nameOf_;
};

} // namespace qddash
