#include "dashboard/session/RunSink.hpp"

#include "dashboard/catalog/MetricTraits.hpp"
#include "dashboard/sink/RowBuffer.hpp"

#include <algorithm>
#include <iterator>

namespace qddash {
namespace {

// Passes the hierarchy metrics' results on to the picture.
class HierarchyResults : public ReportSink {
public:
    explicit HierarchyResults(ReportSink& picture) : picture_(picture) { }

    void addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override
    {
        if (traitsOf(metric).drawsPicture) {
            picture_.addResult(metric, value, artifacts, forArtifacts);
        }
    }
    void addError(const std::string& /*metric*/, const std::vector<NodeIndex>& /*forArtifacts*/,
                  const std::string& /*message*/) override
    {
    }

private:
    ReportSink& picture_;
};

} // namespace

RunSink::RunSink(ReportSink& report, ReportSink* picture, Run run) : report_(report), picture_(picture), run_(run)
{
}

void RunSink::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                        const std::vector<NodeIndex>& forArtifacts)
{
    if (run_ == Run::Reported) {
        report_.addResult(metric, value, artifacts, forArtifacts);
    }
    if (picture_ != nullptr && traitsOf(metric).drawsPicture) {
        picture_->addResult(metric, value, artifacts, forArtifacts);
    }
}

void RunSink::takeRows(const RowBuffer& rows)
{
    if (run_ == Run::Reported) {
        report_.takeRows(rows);
    } else {
        rows.replay(report_, RowBuffer::Rows::Errors);
    }
    if (picture_ != nullptr
        && std::any_of(std::begin(metricTraits), std::end(metricTraits),
                       [&rows](const MetricTraits& traits) { return traits.drawsPicture && rows.names(traits.id); })) {
        // The picture takes the hierarchy metrics' results, whatever else the rows hold.
        HierarchyResults results(*picture_);
        rows.replay(results, RowBuffer::Rows::Results);
    }
}

void RunSink::addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                       const std::string& message)
{
    report_.addError(metric, forArtifacts, message);
}

} // namespace qddash
