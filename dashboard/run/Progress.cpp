/*
 * Keeps one status line up to date on a terminal while passing results on to the next sink. Rows
 * arrive singly or as whole buffers, raise the counters and then go on to next_ if there is one.
 * Drawing replaces the previous line, and clear removes it. With a null terminal nothing is drawn,
 * but rows are still counted and forwarded.
 */
#include "dashboard/run/Progress.hpp"

#include "dashboard/sink/RowBuffer.hpp"
#include "dashboard/text/MessageText.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace qddash {
namespace {

constexpr std::chrono::milliseconds redrawEvery(100);

// Columns the line may fill without wrapping, which would leave a line the
// next redraw cannot clear.
std::size_t usableWidth(std::FILE* terminal)
{
    winsize size {};
    // A width of 0 or 1 leaves no usable column, so it falls back to 79 like a failed query.
    if (::ioctl(::fileno(terminal), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        return size.ws_col - 1U;
    }
    return 79;
}

} // namespace

Progress::Progress(std::FILE* terminal) : terminal_(terminal)
{
}

Progress::~Progress()
{
    clear();
}

void Progress::show(const std::string& what)
{
    draw(what);
}

void Progress::startMetric(const std::string& metric, std::size_t index, std::size_t count)
{
    // The index counts from 0 and is shown from 1: index 0 of 12 gives "[1/12] ".
    current_ = "[" + std::to_string(index + 1) + "/" + std::to_string(count) + "] " + metric;
    results_ = 0;
    errors_ = 0;
    drawCounts(true);
}

void Progress::finishMetric()
{
    drawCounts(true);
}

void Progress::clear()
{
    // shown_ is set only after a draw, so a null terminal is never written to here.
    if (shown_) {
        // Returns to the first column and erases to the end of the line.
        std::fputs("\r\033[K", terminal_);
        std::fflush(terminal_);
        shown_ = false;
    }
}

void Progress::addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                         const std::vector<NodeIndex>& forArtifacts)
{
    ++results_;
    drawCounts(false);
    if (next_ != nullptr) {
        next_->addResult(metric, value, artifacts, forArtifacts);
    }
}

void Progress::addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                        const std::string& message)
{
    ++errors_;
    drawCounts(false);
    if (next_ != nullptr) {
        next_->addError(metric, forArtifacts, message);
    }
}

void Progress::takeRows(const RowBuffer& rows)
{
    results_ += rows.getResultCount();
    errors_ += rows.getErrorCount();
    drawCounts(false);
    if (next_ != nullptr) {
        next_->takeRows(rows);
    }
}

void Progress::drawCounts(bool now)
{
    // Row updates are dropped within 100 ms of the last draw; the start and finish of a metric
    // pass `now`, so the final counts always appear.
    if (terminal_ == nullptr || (!now && std::chrono::steady_clock::now() - lastDrawn_ < redrawEvery)) {
        return;
    }
    draw(current_ + ": " + counted(results_, "result") + ", " + counted(errors_, "error"));
}

void Progress::draw(const std::string& text)
{
    if (terminal_ == nullptr) {
        return;
    }
    std::string line = "qd-dashboard: " + text;
    std::size_t length = std::min(line.size(), usableWidth(terminal_));
    // Not inside a UTF-8 sequence.
    while (length > 0 && length < line.size() && (static_cast<unsigned char>(line[length]) & 0xC0U) == 0x80U) {
        --length;
    }
    line.resize(length);
    std::fputs(("\r\033[K" + line).c_str(), terminal_);
    std::fflush(terminal_);
    shown_ = true;
    lastDrawn_ = std::chrono::steady_clock::now();
}

} // namespace qddash
