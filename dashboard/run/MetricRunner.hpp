#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/run/ReportSink.hpp"
#include "dashboard/run/RootQueries.hpp"
#include "host/metric/IAlgorithmFactory.hpp"
#include "host/metric/data/Result.hpp"
#include "host/metric/data/ResultFactory.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qddash {

// Runs metrics on a model: every algorithm from the factory, each run as its
// family is run on a model (a graph metric once on the query, a code metric
// once for each artifact with code, a wrapper once for each query artifact
// with a recorded answer, cyclomatic complexity over each decision count).
// Layer depth and the graph wrappers look at the query's first root alone,
// so where the query has several roots they run once for each, on the part
// of the query below it; a graph wrapper runs for the roots with a recorded
// answer.
// A run that raises becomes an error row and the others still run; a run's
// results reach the sink only once the run has succeeded. Every row names
// the artifacts its run was made for: the artifact of a per-artifact run,
// the query's roots for a graph metric's one run on the whole query.
class MetricRunner {
public:
    // The identifier whose results cyclomatic complexity aggregates.
    static constexpr const char16_t* decisionsID = u"qdcomp.TELVARDecisions";
    static constexpr const char16_t* depthID = u"qdcomp.LayerDepth";

    MetricRunner(metric::IAlgorithmFactory& factory, const ModelGraph& graph);

    // `named`: the metric was asked for by name. A wrapper whose function
    // has no recorded answer for any of its targets is then run on them all,
    // so that the missing answers are reported rather than nothing at all.
    void run(const std::u16string& metricID, ReportSink& sink, bool named = false);

    // The node indices of `artifacts`, as rows carry them.
    std::vector<NodeIndex> indicesOf(const std::vector<alm::Artifact>& artifacts) const;

private:
    struct Outcome {
        metric::data::Result result;
        std::string error;
    };

    // The decision count of one artifact, made afresh for each aggregation
    // so that no run keeps the counts of all artifacts.
    Outcome decisionsFor(std::size_t artifact);
    // For each of `candidates` (artifact nodes) whether `wrapper` runs on it.
    std::vector<bool> answered(const metric::tl::TELVARImplementedAlgorithmMixin& wrapper,
                               const std::vector<NodeIndex>& candidates, bool named) const;
    void add(const std::string& metric, const metric::data::Result& result, const std::vector<NodeIndex>& forArtifacts,
             ReportSink& sink) const;

    metric::IAlgorithmFactory& factory_;
    const ModelGraph& graph_;
    std::shared_ptr<metric::data::ResultFactory> results_;
    std::unique_ptr<metric::Algorithm> decisions_;
    // Made on the first run that needs it.
    std::unique_ptr<RootQueries> rootQueries_;
};

} // namespace qddash
