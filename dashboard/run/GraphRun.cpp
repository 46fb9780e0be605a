/*
 * Runs a graph metric through one helper, attempt, which makes the query, calls the algorithm and
 * turns its results or its exception into rows. run() only decides between one attempt on the
 * whole query and one for each chosen root. Threads share the lazily made RootQueries, which they
 * reach through queryBelow().
 */
#include "dashboard/run/GraphRun.hpp"

#include "dashboard/run/AnsweredTargets.hpp"
#include "dashboard/run/ResultRows.hpp"

#include "host/foundation/i18n/ustring.hpp"
#include "host/metric/data/ResultFactory.hpp"

#include <functional>
#include <string>
#include <vector>

namespace qddash {

GraphRun::GraphRun(const ModelGraph& graph) : graph_(graph)
{
}

GraphRun::~GraphRun() = default;

alm::gdb::QueryResult GraphRun::queryBelow(const alm::Item& root)
{
    // Held while below() works too, not just while the object is made, so that one thread at a
    // time uses it.
    const std::lock_guard<std::mutex> lock(rootQueriesMutex_);
    if (!rootQueries_) {
        rootQueries_ = std::make_unique<RootQueries>(graph_);
    }
    return rootQueries_->below(root);
}

void GraphRun::run(const MetricTask& task, metric::GraphMetric& graphMetric, ReportSink& sink)
{
    const MetricHandle& metric = *task.metric;
    const auto results = std::make_shared<metric::data::InMemoryResultFactory>();
    // One run on `query`, made for `forArtifacts`.
    const auto attempt
        = [&](const std::vector<NodeIndex>& forArtifacts, const std::function<alm::gdb::QueryResult()>& query) {
              std::vector<metric::data::Result> made;
              try {
                  // The query is made inside the try block: when the part below one root cannot be
                  // built, that root gets an error row and the other roots still run.
                  made = graphMetric.algorithm(results, query());
              } catch (...) {
                  sink.addError(metric, forArtifacts, currentErrorText());
                  return;
              }
              for (metric::data::Result& r : made) {
                  addResultRow(graph_, metric, r, forArtifacts, sink);
                  // Each result is let go as soon as it is held.
                  r = metric::data::Result();
              }
          };
    const alm::gdb::QueryResult& query = graph_.getQuery();
    const std::vector<alm::Item>& roots = query.getRootItems();
    std::vector<NodeIndex> nodes;
    nodes.reserve(roots.size());
    for (const alm::Item& root : roots) {
        nodes.push_back(graph_.findNode(root));
    }
    // A query without roots also takes this way, since the loop below would run nothing for it:
    // the metric runs once, for an empty list of artifacts.
    if ((task.wrapper == nullptr && !task.metric->getTraits().eachRoot) || roots.empty()) {
        attempt(nodes, [&] { return query; });
        return;
    }
    // The flags go by position in nodes, which keeps the order of the roots, so chosen[i],
    // nodes[i] and roots[i] are about the same root.
    const std::vector<bool> chosen = task.wrapper != nullptr
        ? answeredTargets(graph_, fl::i18n::ustring_to_utf8(task.wrapper->getTELVARFunctionName()), nodes, task.named)
        : std::vector<bool>(nodes.size(), true);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (chosen[i]) {
            // With a single root the whole query serves as the part below it, which spares the
            // lock and the making of RootQueries.
            attempt({nodes[i]}, [&] { return roots.size() == 1 ? query : queryBelow(roots[i]); });
        }
    }
}

} // namespace qddash
