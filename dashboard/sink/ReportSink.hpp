#pragma once

#include "dashboard/rows/MetricHandle.hpp"
#include "dashboard/rows/NodeIndex.hpp"
#include "dashboard/rows/ResultValue.hpp"

#include <string>
#include <vector>

namespace qddash {

class RowBuffer;

// Takes the rows of the metric runs as they are produced. Each row carries
// its metric's handle (MetricHandle), made once for the run. Artifacts are
// node indices of the model graph; the empty artifact (or one of another
// database) is noNode.
//
// Every row names the artifacts its run was made for (`forArtifacts`), so
// that a row can be traced back even where the result itself carries no
// artifacts: the one artifact of a per-artifact run (code metrics, wrappers,
// cyclomatic complexity), the query's roots for a run on the whole query,
// none where no run could be set up (the algorithm could not be created).
class ReportSink {
public:
    ReportSink() = default;
    virtual ~ReportSink();

    ReportSink(const ReportSink&) = delete;
    ReportSink& operator=(const ReportSink&) = delete;

    // `artifacts` are those the result carries.
    virtual void addResult(const MetricHandle& metric, const ResultValue& value,
                           const std::vector<NodeIndex>& artifacts, const std::vector<NodeIndex>& forArtifacts)
        = 0;
    virtual void addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                          const std::string& message)
        = 0;
    // The rows held in `rows`, in their order; a sink that passes rows on
    // passes the buffer on whole, so that a writer can take the text written
    // ahead with them (RowBuffer::textBy).
    virtual void takeRows(const RowBuffer& rows);
};

} // namespace qddash
