#include "dashboard/run/MetricRunner.hpp"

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

std::vector<NodeIndex> MetricRunner::indicesOf(const std::vector<alm::Artifact>& artifacts) const
{
    std::vector<NodeIndex> indices;
    indices.reserve(artifacts.size());
    for (const alm::Artifact& a : artifacts) {
        indices.push_back(a.isEmpty() ? ModelGraph::noNode : graph_.findNode(a));
    }
    return indices;
}

void MetricRunner::add(const std::string& metric, const metric::data::Result& result,
                       const std::vector<NodeIndex>& forArtifacts, ReportSink& sink) const
{
    const std::vector<NodeIndex> artifacts = indicesOf(result->getArtifacts());
    const metric::data::MetricDynamicValue value = result->getValue();
    const metric::data::ValueType type = value->getType();
    if (type == metric::data::ValueType::Uint64) {
        sink.addResult(metric, metric::data::getValue<std::uint64_t>(value), artifacts, forArtifacts);
    } else if (type == metric::data::ValueType::Uint64Vector) {
        sink.addResult(metric, metric::data::getValue<std::vector<std::uint64_t>>(value), artifacts, forArtifacts);
    } else {
        sink.addError(metric, forArtifacts,
                      "the result has value type " + std::to_string(static_cast<unsigned>(type))
                          + ", which this program does not print");
    }
}

MetricRunner::Outcome MetricRunner::decisionsFor(std::size_t artifact)
{
    Outcome outcome;
    try {
        if (!decisions_) {
            decisions_ = factory_.createAlgorithm(decisionsID);
        }
        auto* simple = dynamic_cast<metric::SimpleMetric*>(decisions_.get());
        if (simple == nullptr) {
            throw std::runtime_error("the factory gave no simple metric for the decision count");
        }
        outcome.result = simple->algorithm(results_, {graph_.getArtifacts()[artifact]});
    } catch (...) {
        outcome.error = "its decision count failed: " + describeCurrentException();
    }
    return outcome;
}

std::vector<bool> MetricRunner::answered(const metric::tl::TELVARImplementedAlgorithmMixin& wrapper,
                                         const std::vector<NodeIndex>& candidates, bool named) const
{
    const std::string function = fl::i18n::ustring_to_utf8(wrapper.getTELVARFunctionName());
    std::vector<bool> chosen(candidates.size());
    bool any = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const NodeIndex node = candidates[i];
        chosen[i] = node < graph_.getArtifacts().size() && graph_.findAnswer(function, graph_.getArtifactId(node));
        any = any || chosen[i];
    }
    // A wrapper asked for by name never gives silently nothing: it then runs
    // on every candidate, and the interpreter's errors say what is missing.
    if (!any && named) {
        chosen.assign(candidates.size(), true);
    }
    return chosen;
}

void MetricRunner::run(const std::u16string& metricID, ReportSink& sink, bool named)
{
    const std::string metric = fl::i18n::ustring_to_utf8(metricID);
    // One run, made for `forArtifacts`: the results `body` gives go to the
    // sink, or what it raised becomes an error row.
    const auto attempt = [&](const std::vector<NodeIndex>& forArtifacts,
                             const std::function<std::vector<metric::data::Result>()>& body) {
        std::vector<metric::data::Result> results;
        try {
            results = body();
        } catch (...) {
            sink.addError(metric, forArtifacts, describeCurrentException());
            return;
        }
        for (metric::data::Result& r : results) {
            add(metric, r, forArtifacts, sink);
            // Each result is let go as soon as it is written.
            r = metric::data::Result();
        }
    };

    std::unique_ptr<metric::Algorithm> algorithm;
    attempt({}, [&] {
        algorithm = factory_.createAlgorithm(metricID);
        if (!algorithm) {
            throw std::runtime_error("the factory created no algorithm");
        }
        return std::vector<metric::data::Result>();
    });
    if (!algorithm) {
        return;
    }

    const auto* wrapper = dynamic_cast<const metric::tl::TELVARImplementedAlgorithmMixin*>(algorithm.get());
    if (auto* graphMetric = dynamic_cast<metric::GraphMetric*>(algorithm.get())) {
        const alm::gdb::QueryResult& query = graph_.getQuery();
        const std::vector<alm::Item>& roots = query.getRootItems();
        if ((wrapper == nullptr && metricID != depthID) || roots.empty()) {
            std::vector<NodeIndex> rootIndices;
            for (const alm::Item& root : roots) {
                rootIndices.push_back(graph_.findNode(root));
            }
            attempt(rootIndices, [&] { return graphMetric->algorithm(results_, query); });
            return;
        }
        // Layer depth and the graph wrappers measure at the first root
        // alone: each root gets a run on the part of the query below it.
        std::vector<NodeIndex> nodes;
        for (const alm::Item& root : roots) {
            nodes.push_back(graph_.findNode(root));
        }
        const std::vector<bool> chosen
            = wrapper != nullptr ? answered(*wrapper, nodes, named) : std::vector<bool>(nodes.size(), true);
        for (std::size_t i = 0; i < roots.size(); ++i) {
            if (!chosen[i]) {
                continue;
            }
            attempt({nodes[i]}, [&] {
                if (roots.size() == 1) {
                    return graphMetric->algorithm(results_, query);
                }
                if (!rootQueries_) {
                    rootQueries_ = std::make_unique<RootQueries>(graph_);
                }
                return graphMetric->algorithm(results_, rootQueries_->below(roots[i]));
            });
        }
    } else if (auto* aggregation = dynamic_cast<metric::AggregationMetric*>(algorithm.get())) {
        for (const std::size_t a : graph_.getCodeArtifacts()) {
            const std::vector<alm::Artifact> artifacts {graph_.getArtifacts()[a]};
            const Outcome child = decisionsFor(a);
            if (!child.error.empty()) {
                sink.addError(metric, indicesOf(artifacts), child.error);
                continue;
            }
            attempt(indicesOf(artifacts), [&] {
                return std::vector<metric::data::Result> {aggregation->aggregate(results_, artifacts, {child.result})};
            });
        }
    } else if (auto* simple = dynamic_cast<metric::SimpleMetric*>(algorithm.get())) {
        std::vector<std::size_t> targets;
        if (wrapper != nullptr) {
            const std::vector<std::size_t>& all = graph_.getQueryArtifacts();
            const std::vector<bool> chosen = answered(*wrapper, {all.begin(), all.end()}, named);
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (chosen[i]) {
                    targets.push_back(all[i]);
                }
            }
        } else {
            targets = graph_.getCodeArtifacts();
        }
        for (const std::size_t a : targets) {
            const std::vector<alm::Artifact> artifacts {graph_.getArtifacts()[a]};
            attempt(indicesOf(artifacts),
                    [&] { return std::vector<metric::data::Result> {simple->algorithm(results_, artifacts)}; });
        }
    } else {
        sink.addError(metric, {}, "the algorithm is of no family this program can run");
    }
}

} // namespace qddash
