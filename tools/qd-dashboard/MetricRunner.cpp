/*
 * Runs one metric at a time over a loaded model and appends result and error rows to a report. run
 * creates the algorithm, finds its family by dynamic_cast and picks the targets to match: the
 * whole query, each code artifact, or the query artifacts with a recorded answer. An exception in
 * one attempt becomes an error row, so later targets still run. Aggregation metrics take their
 * input from decisionsFor, whose cache lives as long as the runner and is shared by successive
 * calls of run.
 */
#include "tools/qd-dashboard/MetricRunner.hpp"

#include "host/foundation/i18n/ustring.hpp"
#include "host/metric/AggregationMetric.hpp"
#include "host/metric/GraphMetric.hpp"
#include "host/metric/SimpleMetric.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"

#include <exception>
#include <functional>
#include <stdexcept>

namespace qddash {
namespace {

// The text of whatever a run raised.
std::string describeCurrentException()
{
    // Rethrows the exception being handled to sort it by type, so this may only be called from
    // inside a catch block; elsewhere the bare throw would terminate the program.
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error was raised";
    }
}

} // namespace

MetricRunner::MetricRunner(metric::IAlgorithmFactory& factory, const ModelGraph& graph)
    : factory_(factory), graph_(graph), results_(std::make_shared<metric::data::InMemoryResultFactory>())
{
}

std::vector<ArtifactId> MetricRunner::idsOf(const std::vector<alm::Artifact>& artifacts) const
{
    std::vector<ArtifactId> ids;
    ids.reserve(artifacts.size());
    for (const alm::Artifact& a : artifacts) {
        // An empty artifact, or one the graph does not know, becomes nullopt rather than being
        // dropped, so the ids keep the positions of the artifacts.
        const std::string* id = a.isEmpty() ? nullptr : graph_.findId(a);
        ids.push_back(id != nullptr ? ArtifactId(*id) : std::nullopt);
    }
    return ids;
}

void MetricRunner::add(const std::string& metric, const metric::data::Result& result, RunReport& report) const
{
    const std::vector<ArtifactId> artifacts = idsOf(result->getArtifacts());
    const metric::data::MetricDynamicValue value = result->getValue();
    const metric::data::ValueType type = value->getType();
    // The type tag decides which getValue instantiation is used. A type other than these two adds
    // an error row instead of throwing, so the caller goes on with its next result.
    if (type == metric::data::ValueType::Uint64) {
        report.results.push_back(ResultRow {metric, metric::data::getValue<std::uint64_t>(value), artifacts});
    } else if (type == metric::data::ValueType::Uint64Vector) {
        report.results.push_back(
            ResultRow {metric, metric::data::getValue<std::vector<std::uint64_t>>(value), artifacts});
    } else {
        report.errors.push_back(ErrorRow {metric, artifacts,
                                          "the result has value type " + std::to_string(static_cast<unsigned>(type))
                                              + ", which this program does not print"});
    }
}

// Computes the decision count of an artifact once and remembers the outcome, failures included, so
// a second aggregation metric neither repeats the work nor retries. The returned reference stays
// valid as later artifacts are added, because std::map does not move its elements.
const MetricRunner::Outcome& MetricRunner::decisionsFor(std::size_t artifact)
{
    const auto found = decisionOutcomes_.find(artifact);
    if (found != decisionOutcomes_.end()) {
        return found->second;
    }
    Outcome outcome;
    try {
        // One algorithm object serves all artifacts. If creating it throws, decisions_ stays null
        // and the next artifact tries again.
        if (!decisions_) {
            decisions_ = factory_.createAlgorithm(decisionsID);
        }
        // The cast gives null for a null pointer as well as for another family, so one test covers
        // both.
        auto* simple = dynamic_cast<metric::SimpleMetric*>(decisions_.get());
        if (simple == nullptr) {
            throw std::runtime_error("the factory gave no simple metric for the decision count");
        }
        outcome.result = simple->algorithm(results_, {graph_.getArtifacts()[artifact]});
    } catch (...) {
        outcome.error = "its decision count failed: " + describeCurrentException();
    }
    return decisionOutcomes_.emplace(artifact, std::move(outcome)).first->second;
}

void MetricRunner::run(const std::u16string& metricID, RunReport& report)
{
    const std::string metric = fl::i18n::ustring_to_utf8(metricID);
    std::vector<ArtifactId> rootIds;
    for (const alm::Item& root : graph_.getQuery().getRootItems()) {
        const std::string* id = graph_.findId(root);
        rootIds.push_back(id != nullptr ? ArtifactId(*id) : std::nullopt);
    }
    // One run: its results are added, or what it raised becomes an error row
    // on `artifacts`.
    const auto attempt = [&](const std::vector<ArtifactId>& artifacts, const std::function<void()>& body) {
        // Remembers the row count so that a failed run leaves no partial results: if a graph
        // metric raises on its third result, the two rows already added are cut off again. Error
        // rows that add wrote before the exception stay.
        const std::size_t before = report.results.size();
        try {
            body();
        } catch (...) {
            report.results.resize(before);
            report.errors.push_back(ErrorRow {metric, artifacts, describeCurrentException()});
        }
    };

    std::unique_ptr<metric::Algorithm> algorithm;
    // A failed creation concerns no particular artifact, so its error row has an empty artifact
    // list.
    attempt({}, [&] {
        algorithm = factory_.createAlgorithm(metricID);
        if (!algorithm) {
            throw std::runtime_error("the factory created no algorithm");
        }
    });
    if (!algorithm) {
        return;
    }

    if (auto* graphMetric = dynamic_cast<metric::GraphMetric*>(algorithm.get())) {
        attempt(rootIds, [&] {
            for (const metric::data::Result& r : graphMetric->algorithm(results_, graph_.getQuery())) {
                add(metric, r, report);
            }
        });
    } else if (auto* aggregation = dynamic_cast<metric::AggregationMetric*>(algorithm.get())) {
        for (const std::size_t a : graph_.getCodeArtifacts()) {
            const std::vector<alm::Artifact> artifacts {graph_.getArtifacts()[a]};
            const Outcome& child = decisionsFor(a);
            // The failed count is reported under the aggregation metric's own name, and only this
            // artifact is skipped.
            if (!child.error.empty()) {
                report.errors.push_back(ErrorRow {metric, idsOf(artifacts), child.error});
                continue;
            }
            attempt(idsOf(artifacts),
                    [&] { add(metric, aggregation->aggregate(results_, artifacts, {child.result}), report); });
        }
    } else if (auto* simple = dynamic_cast<metric::SimpleMetric*>(algorithm.get())) {
        // A wrapper is also a SimpleMetric and is told apart only by this second cast. It runs
        // just where an answer is recorded: with three query artifacts and answers for two of
        // them, it runs twice. Its targets follow query order, those of other simple metrics file
        // order.
        const auto* wrapper = dynamic_cast<const metric::tl::TELVARImplementedAlgorithmMixin*>(algorithm.get());
        std::vector<std::size_t> targets;
        if (wrapper != nullptr) {
            const std::string function = fl::i18n::ustring_to_utf8(wrapper->getTELVARFunctionName());
            for (const std::size_t a : graph_.getQueryArtifacts()) {
                if (graph_.findAnswer(function, graph_.getArtifactId(a))) {
                    targets.push_back(a);
                }
            }
        } else {
            targets = graph_.getCodeArtifacts();
        }
        for (const std::size_t a : targets) {
            const std::vector<alm::Artifact> artifacts {graph_.getArtifacts()[a]};
            attempt(idsOf(artifacts), [&] { add(metric, simple->algorithm(results_, artifacts), report); });
        }
    } else {
        report.errors.push_back(ErrorRow {metric, {}, "the algorithm is of no family this program can run"});
    }
}

} // namespace qddash
