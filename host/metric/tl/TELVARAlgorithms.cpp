/*
 * Runs metrics whose counting is done by a named TELVAR function rather than in C++. One
 * process-wide slot, guarded by a mutex, holds the evaluator that executes such functions. Both
 * metric classes reach it through the mixin, which looks it up again for each evaluation, so an
 * evaluator must be installed before a metric meets an artifact, but not before the metric is
 * constructed.
 */
#include "host/foundation/i18n/ustring.hpp"
#include "host/metric/tl/TELVARGraphMetric.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"
#include "host/metric/tl/TELVARSimpleMetric.hpp"

#include <mutex>
#include <stdexcept>

namespace metric::tl {
namespace {

// Guards installedEvaluator. It is held only while the pointer is swapped or copied, not while a
// function runs.
std::mutex evaluatorMutex;
std::shared_ptr<TELVARFunctionEvaluator> installedEvaluator;

} // namespace

TELVARFunctionEvaluator::~TELVARFunctionEvaluator() = default;

std::shared_ptr<TELVARFunctionEvaluator> setTELVARFunctionEvaluator(std::shared_ptr<TELVARFunctionEvaluator> evaluator)
{
    std::lock_guard<std::mutex> lock(evaluatorMutex);
    // After the swap the parameter holds the previous evaluator, which goes back to the caller. If
    // that was the last reference, its destructor therefore runs outside the lock.
    installedEvaluator.swap(evaluator);
    return evaluator;
}

std::shared_ptr<TELVARFunctionEvaluator> getTELVARFunctionEvaluator()
{
    std::lock_guard<std::mutex> lock(evaluatorMutex);
    return installedEvaluator;
}

TELVARImplementedAlgorithmMixin::TELVARImplementedAlgorithmMixin(std::u16string functionName)
    : functionName_(std::move(functionName))
{
}

TELVARImplementedAlgorithmMixin::~TELVARImplementedAlgorithmMixin() = default;

std::uint64_t TELVARImplementedAlgorithmMixin::evaluateTELVARFunction(const alm::Artifact& artifact) const
{
    // The local shared_ptr keeps the evaluator alive until the call ends, even if another thread
    // replaces it meanwhile. The lock is already released here, so an evaluator may itself call
    // the setter or getter without deadlock.
    const std::shared_ptr<TELVARFunctionEvaluator> evaluator = getTELVARFunctionEvaluator();
    if (!evaluator) {
        throw std::runtime_error("no TELVAR interpreter is installed to run \""
                                 + fl::i18n::ustring_to_utf8(functionName_) + "\"");
    }
    return evaluator->evaluate(functionName_, artifact);
}

TELVARSimpleMetric::TELVARSimpleMetric(std::u16string functionName)
    : TELVARImplementedAlgorithmMixin(std::move(functionName))
{
    // The name is read back from the mixin because the parameter has been moved from. Both bases
    // are complete by the time this body runs.
    setAlgorithmID(getTELVARFunctionName());
    setVersion(1);
    addSupportedValueDataType(data::ValueType::Uint64);
}

TELVARSimpleMetric::~TELVARSimpleMetric() = default;

data::Result TELVARSimpleMetric::algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                                           const std::vector<alm::Artifact>& artifacts)
{
    data::Result result = resultFactory->createResult(getID(), artifacts, data::ValueType::Uint64);
    // With no artifacts the evaluator is not looked up, so the result is 0 even when none is
    // installed.
    data::setValue(result, artifacts.empty() ? 0 : evaluateTELVARFunction(artifacts.front()));
    return result;
}

TELVARGraphMetric::TELVARGraphMetric(std::u16string functionName)
    : TELVARImplementedAlgorithmMixin(std::move(functionName))
{
    setAlgorithmID(getTELVARFunctionName());
    setVersion(1);
    addSupportedValueDataType(data::ValueType::Uint64);
}

TELVARGraphMetric::~TELVARGraphMetric() = default;

std::vector<data::Result> TELVARGraphMetric::algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                                                       const alm::gdb::QueryResult& queryResult)
{
    std::vector<data::Result> results;
    for (const alm::Item& item : queryResult.getRootItems()) {
        const alm::Artifact root = alm::Artifact::cast(item);
        // Skipped items leave no placeholder: three root items of which the second is no artifact
        // give two results, so positions in the returned vector need not match those of the root
        // items.
        if (root.isEmpty()) {
            continue;
        }
        data::Result result = resultFactory->createResult(getID(), {root}, data::ValueType::Uint64);
        // An exception here discards the results gathered so far.
        data::setValue(result, evaluateTELVARFunction(root));
        results.push_back(result);
    }
    return results;
}

} // namespace metric::tl
