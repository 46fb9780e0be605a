/*
 * Registers a model's scripts and recorded answers as text functions of an interpreter session and
 * points the wrapper algorithms' evaluation at that session. The constructor collects the function
 * names, registers the functions and installs the evaluator last, so that each function is in
 * place before a wrapper can ask for it. Answers are looked up in the graph at the time of each
 * request. The lambdas hold the graph by reference, so it must outlive the object.
 */
#include "dashboard/run/ModelInterpreter.hpp"

#include "dashboard/model/ModelDescription.hpp"

#include "host/foundation/i18n/ustring.hpp"
#include "host/interpreter/cmddistributor/RuntimeException.hpp"

#include <fmt/format.h>

#include <optional>

namespace qddash {
namespace {

// The model's functions are answered on the requesting threads; one worker
// serves any other request.
constexpr std::size_t workerCount = 1;

cmddistributor::RuntimeException interpreterError(const std::string& function, const std::string& message,
                                                  const std::string& key)
{
    return cmddistributor::RuntimeException(tlutil::cmddistributor::Failed, message, "qd-dashboard:" + key, function,
                                            {}, {}, false, {});
}

} // namespace

std::set<std::string> wrapperFunctions(metric::IAlgorithmFactory& factory, const std::vector<std::string>& ids)
{
    std::set<std::string> functions;
    for (const std::string& id : ids) {
        // Whether an algorithm is a wrapper shows only on an instance, so one is created for each
        // id and dropped again.
        const std::unique_ptr<metric::Algorithm> algorithm = factory.createAlgorithm(fl::i18n::utf8_to_ustring(id));
        // The cast gives null for other algorithms and for a null pointer, so both are skipped.
        // Wrappers that share a function leave one name in the set.
        if (const auto* wrapper = dynamic_cast<const metric::tl::TELVARImplementedAlgorithmMixin*>(algorithm.get())) {
            functions.insert(fl::i18n::ustring_to_utf8(wrapper->getTELVARFunctionName()));
        }
    }
    return functions;
}

ModelInterpreter::ModelInterpreter(const ModelGraph& graph, metric::IAlgorithmFactory& factory,
                                   const std::vector<std::string>& wrapperIDs)
    : session_(workerCount), currentVM_(session_.getVM())
{
    const std::set<std::string> functions = wrapperFunctions(factory, wrapperIDs);
    // Charts' scripts and recorded answers are data of the model: each
    // request is answered on the thread that makes it.
    session_.registerTextFunction(
        scriptFunction,
        [&graph](const std::u16string& key) {
            const std::u16string* script = graph.findScript(key);
            if (script == nullptr) {
                throw interpreterError(
                    scriptFunction, "No script is known for \"" + fl::i18n::ustring_to_utf8(key) + "\".", "NoScript");
            }
            return *script;
        },
        true);
    for (const std::string& function : functions) {
        session_.registerTextFunction(
            function,
            [&graph, function](const std::u16string& argument) {
                const std::string id = fl::i18n::ustring_to_utf8(argument);
                const std::optional<std::uint64_t> answer = graph.findAnswer(function, id);
                if (!answer) {
                    throw interpreterError(
                        function, fmt::format("No recorded answer of '{}' for \"{}\".", function, id), "NoAnswer");
                }
                // The answer travels as decimal text: a recorded 42 is returned as "42".
                return fl::i18n::utf8_to_ustring(std::to_string(*answer));
            },
            true);
    }
    // The evaluator that was set before is kept for the destructor to put back. An artifact that
    // the graph has no id for is passed as empty text.
    previousEvaluator_ = metric::tl::setTELVARFunctionEvaluator(
        std::make_shared<InterpreterEvaluator>(session_, [&graph](const alm::Artifact& artifact) {
            const std::string* id = graph.findId(artifact);
            return id != nullptr ? fl::i18n::utf8_to_ustring(*id) : std::u16string();
        }));
}

ModelInterpreter::~ModelInterpreter()
{
    // This runs before the members are destroyed, so the evaluator that uses session_ is no longer
    // the installed one when the session goes. Objects of this class must therefore end in the
    // reverse order of their creation.
    metric::tl::setTELVARFunctionEvaluator(previousEvaluator_);
}

} // namespace qddash
