#pragma once

#include "host/metric/IAlgorithmFactory.hpp"
#include "host/metric/data/Result.hpp"
#include "host/metric/data/ResultFactory.hpp"
#include "tools/qd-dashboard/ModelGraph.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qddash {

// An artifact of a result or an error by its model id; the empty artifact
// has none.
using ArtifactId = std::optional<std::string>;
using ResultValue = std::variant<std::uint64_t, std::vector<std::uint64_t>>;

struct ResultRow {
    std::string metric;
    ResultValue value;
    std::vector<ArtifactId> artifacts;
};

struct ErrorRow {
    std::string metric;
    std::vector<ArtifactId> artifacts;
    std::string message;
};

struct RunReport {
    std::vector<ResultRow> results;
    std::vector<ErrorRow> errors;
};

// Runs metrics on a model: every algorithm from the factory, each run as its
// family is run on a model (a graph metric once on the query, a code metric
// once for each artifact with code, a wrapper once for each query artifact
// with a recorded answer, cyclomatic complexity over each decision count).
// A run that raises becomes an error row and the others still run.
class MetricRunner {
public:
    // The identifier whose results cyclomatic complexity aggregates.
    static constexpr const char16_t* decisionsID = u"qdcomp.TELVARDecisions";

    MetricRunner(metric::IAlgorithmFactory& factory, const ModelGraph& graph);

    void run(const std::u16string& metricID, RunReport& report);

    // The ids of `artifacts`, as rows carry them.
    std::vector<ArtifactId> idsOf(const std::vector<alm::Artifact>& artifacts) const;

private:
    struct Outcome {
        metric::data::Result result;
        std::string error;
    };

    const Outcome& decisionsFor(std::size_t artifact);
    void add(const std::string& metric, const metric::data::Result& result, RunReport& report) const;

    metric::IAlgorithmFactory& factory_;
    const ModelGraph& graph_;
    std::shared_ptr<metric::data::ResultFactory> results_;
    std::unique_ptr<metric::Algorithm> decisions_;
    std::map<std::size_t, Outcome> decisionOutcomes_;
};

} // namespace qddash
