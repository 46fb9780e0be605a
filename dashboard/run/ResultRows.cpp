/*
 * Turns what the metric library hands back, a result or an exception, into what a ReportSink
 * takes: text, node indices and one row per result.
 */
#include "dashboard/run/ResultRows.hpp"

#include <exception>

namespace qddash {

std::string currentErrorText()
{
    try {
        // Rethrown so that its type can be matched here; with no exception in flight this
        // statement would call std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error was raised";
    }
}

std::vector<NodeIndex> nodesOf(const ModelGraph& graph, const std::vector<alm::Artifact>& artifacts)
{
    std::vector<NodeIndex> nodes;
    nodes.reserve(artifacts.size());
    for (const alm::Artifact& a : artifacts) {
        // An artifact without a node stays in the list as noNode, so that position i still answers
        // to artifact i.
        nodes.push_back(a.isEmpty() ? noNode : graph.findNode(a));
    }
    return nodes;
}

void addResultRow(const ModelGraph& graph, const MetricHandle& metric, const metric::data::Result& result,
                  const std::vector<NodeIndex>& forArtifacts, ReportSink& sink)
{
    const std::vector<NodeIndex> artifacts = nodesOf(graph, result->getArtifacts());
    const metric::data::MetricDynamicValue value = result->getValue();
    const metric::data::ValueType type = value->getType();
    if (type == metric::data::ValueType::Uint64) {
        sink.addResult(metric, metric::data::getValue<std::uint64_t>(value), artifacts, forArtifacts);
    } else if (type == metric::data::ValueType::Uint64Vector) {
        sink.addResult(metric, metric::data::getValue<std::vector<std::uint64_t>>(value), artifacts, forArtifacts);
    } else {
        // A type without a printed form still gives a row, with the type's number in its message.
        sink.addError(metric, forArtifacts,
                      "the result has value type " + std::to_string(static_cast<unsigned>(type))
                          + ", which this program does not print");
    }
}

} // namespace qddash
