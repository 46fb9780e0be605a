#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/run/InterpreterSession.hpp"

#include "host/interpreter/tvm/Factory.hpp"
#include "host/metric/IAlgorithmFactory.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qddash {

// The host interpreter as a model's runs see it: "metric.internal.getPVScript"
// answers with the model's scripts, each wrapper algorithm's TELVAR function
// with the model's recorded answers, the wrappers evaluate through it and its
// VM is the current one, all for as long as the object lives.
class ModelInterpreter {
public:
    // The TELVAR function that gives a chart's script.
    static constexpr const char* scriptFunction = "metric.internal.getPVScript";

    // `wrapperIDs` are the published identifiers to look at for wrapper
    // algorithms; recorded answers of other functions are never asked for
    // (the reader refuses them when given wrapperFunctions()).
    ModelInterpreter(const ModelGraph& graph, metric::IAlgorithmFactory& factory,
                     const std::vector<std::string>& wrapperIDs);
    ~ModelInterpreter();

    ModelInterpreter(const ModelInterpreter&) = delete;
    ModelInterpreter& operator=(const ModelInterpreter&) = delete;

    const InterpreterSession& getSession() const { return session_; }

private:
    InterpreterSession session_;
    std::shared_ptr<metric::tl::TELVARFunctionEvaluator> previousEvaluator_;
    tvm::Factory::CurrentTVMScope currentVM_;
};

// The TELVAR functions behind the wrapper algorithms among `ids`.
std::set<std::string> wrapperFunctions(metric::IAlgorithmFactory& factory, const std::vector<std::string>& ids);

} // namespace qddash
