#pragma once

#include "dashboard/model/ModelGraph.hpp"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qddash {

using ResultValue = std::variant<std::uint64_t, std::vector<std::uint64_t>>;

// Takes the rows of the metric runs as they are produced. Artifacts are
// node indices of the model graph; the empty artifact (or one of another
// database) is ModelGraph::noNode.
class ReportSink {
public:
    ReportSink() = default;
    virtual ~ReportSink();

    ReportSink(const ReportSink&) = delete;
    ReportSink& operator=(const ReportSink&) = delete;

    virtual void addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts)
        = 0;
    virtual void addError(const std::string& metric, const std::vector<NodeIndex>& artifacts,
                          const std::string& message)
        = 0;
};

} // namespace qddash
