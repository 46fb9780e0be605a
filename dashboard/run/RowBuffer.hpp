#pragma once

#include "dashboard/sink/ReportSink.hpp"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qddash {

// Holds the rows of one part of a run, compactly (one metric name, the
// numbers laid end to end), until they can be given to the report in their
// turn.
class RowBuffer : public ReportSink {
public:
    void addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;

    // Gives `sink` every row held, in the order they came, and lets them go.
    void replay(ReportSink& sink);

private:
    enum Kind : std::uint32_t { Scalar, List, Error };

    void addIndices(const std::vector<NodeIndex>& indices);
    std::vector<NodeIndex> takeIndices(std::size_t& at) const;

    // The metrics named so far; rows name them by position.
    std::vector<std::string> metrics_;
    // Per row: kind, metric; a scalar's value as two words, or a list's
    // length and its values as two words each, or an error's message
    // number; then the artifacts and the for-artifacts, each as a length
    // and the indices. A deque grows without copying what it holds.
    std::deque<std::uint32_t> words_;
    std::vector<std::string> messages_;
};

} // namespace qddash
