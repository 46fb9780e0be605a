#pragma once

#include "dashboard/sink/ReportSink.hpp"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qddash {

class RowText;

// Holds the rows of one part of one metric's run, compactly (the numbers
// laid end to end), until they can be given to the report in their turn;
// with them, their text in one output format where it was written ahead, on
// the thread that made them.
class RowBuffer : public ReportSink {
public:
    // Which rows replay() gives.
    enum class Rows { All, Results, Errors };

    // Holds rows of `metric` alone, which outlives the buffer.
    explicit RowBuffer(const MetricHandle& metric) : metric_(metric) { }

    // Throw std::logic_error for a row of another metric.
    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                  const std::string& message) override;

    const MetricHandle& getMetric() const { return metric_; }

    // Gives `sink` the rows held, in the order they came.
    void replay(ReportSink& sink, Rows rows = Rows::All) const;

    std::size_t getResultCount() const { return resultCount_; }
    std::size_t getErrorCount() const { return messages_.size(); }

    // Writes the results' text as `format` writes it, to be taken in their
    // turn in place of the rows (textBy): on up to `threads` threads, each
    // writing a slice of the rows, where there are enough rows to share.
    void writeText(const RowText& format, std::size_t threads = 1);
    // The results' text as `format` wrote it, in pieces of about 64 KiB (so
    // that a long text grows without copying and with little to spare), or null.
    const std::vector<std::string>* textBy(const RowText& format) const
    {
        return textFormat_ == &format ? &text_ : nullptr;
    }

private:
    enum Kind : std::uint32_t { Scalar, List, Error };

    void check(const MetricHandle& metric) const;
    // replay() of the rows whose words begin in [`from`, `to`).
    void replayWords(ReportSink& sink, Rows rows, std::size_t from, std::size_t to) const;
    // Where each of `count` slices of about as many results begins in
    // `words_`, and the end.
    std::vector<std::size_t> sliceStarts(std::size_t count) const;
    void addIndices(const std::vector<NodeIndex>& indices);

    const MetricHandle& metric_;
    // Per row: its kind; a scalar's value as two words, or a list's
    // length and its values as two words each, or an error's message
    // number; then the artifacts and the for-artifacts, each as a length
    // and the indices. A deque grows without copying what it holds.
    std::deque<std::uint32_t> words_;
    std::vector<std::string> messages_;
    std::size_t resultCount_ = 0;
    const RowText* textFormat_ = nullptr;
    std::vector<std::string> text_;
};

// An output format whose text of a result depends on that result alone, so
// that the text of a run's rows can be written on the thread that made them,
// ahead of their turn. Called on several threads at once.
class RowText {
public:
    RowText() = default;
    virtual ~RowText();

    RowText(const RowText&) = delete;
    RowText& operator=(const RowText&) = delete;

    // Appends the text of one result to `text`.
    virtual void appendResult(std::string& text, const MetricHandle& metric, const ResultValue& value,
                              const std::vector<NodeIndex>& artifacts,
                              const std::vector<NodeIndex>& forArtifacts) const = 0;
};

} // namespace qddash
