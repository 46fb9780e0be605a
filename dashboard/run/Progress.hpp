#pragma once

#include "dashboard/sink/ReportSink.hpp"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace qddash {

// A one-line sign of life on a terminal: what the program is doing, or the
// metric that runs and its own rows so far, redrawn in place (at most ten
// times a second while rows come) and cleared at the end. Rows pass on to the
// sink set with forwardTo(). With no terminal it writes nothing at all.
class Progress : public ReportSink {
public:
    // `terminal` is null, or a stream that is a terminal.
    explicit Progress(std::FILE* terminal);
    ~Progress() override;

    void forwardTo(ReportSink& next) { next_ = &next; }

    // Shows `what` the program is doing outside the metrics' runs.
    void show(const std::string& what);
    // The metric `index` (from 0) of `count` starts; its rows are counted
    // from 0.
    void startMetric(const std::string& metric, std::size_t index, std::size_t count);
    // Every row of the metric started last is out: its counts are drawn.
    void finishMetric();
    // Removes the line, so that what follows starts on a clean line.
    void clear();

    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;
    void takeRows(const RowBuffer& rows) override;

private:
    void drawCounts(bool now);
    void draw(const std::string& text);

    std::FILE* terminal_;
    ReportSink* next_ = nullptr;
    std::string current_;
    std::size_t results_ = 0;
    std::size_t errors_ = 0;
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastDrawn_;
};

} // namespace qddash
