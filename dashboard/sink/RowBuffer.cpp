/*
 * Packs one metric's rows into a single sequence of 32-bit words, with error messages kept aside,
 * and decodes them again for any sink. A record is its kind, its value or message index, then its
 * index lists, each led by its length; nothing marks where a record ends, so writer, replay and
 * slicing must agree on this layout. Result text can be written ahead, on several threads for
 * large buffers, by replaying slices that begin on record boundaries.
 */
#include "dashboard/sink/RowBuffer.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

namespace qddash {
namespace {

// The high half goes first, as takeWide() reads it: 0x100000002 becomes the words 1 and 2.
void addWide(std::deque<std::uint32_t>& words, std::uint64_t value)
{
    words.push_back(static_cast<std::uint32_t>(value >> 32U));
    words.push_back(static_cast<std::uint32_t>(value));
}

std::uint64_t takeWide(const std::deque<std::uint32_t>& words, std::size_t& at)
{
    // Read in a statement of its own, because the operands of | have no set order and both advance
    // the position.
    const std::uint64_t high = words[at++];
    return (high << 32U) | words[at++];
}

void takeIndices(const std::deque<std::uint32_t>& words, std::size_t& at, std::vector<NodeIndex>& indices)
{
    const std::size_t size = words[at++];
    const auto from = words.begin() + static_cast<std::ptrdiff_t>(at);
    indices.assign(from, from + static_cast<std::ptrdiff_t>(size));
    at += size;
}

// Refuses a size that 32 bits cannot hold; cut short, it would make the reader lose its place in
// the words.
std::uint32_t count(std::size_t size)
{
    if (size > UINT32_MAX) {
        throw std::length_error("RowBuffer: a row too long to hold");
    }
    return static_cast<std::uint32_t>(size);
}

// Writes the results it is given as `format` writes them.
class TextSink : public ReportSink {
public:
    TextSink(const RowText& format, std::vector<std::string>& text) : format_(format), text_(text) { }

    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override
    {
        constexpr std::size_t pieceSize = std::size_t {1} << 16U;
        // A piece is closed only between rows, so no row is split: one of 65535 bytes still takes
        // the next row whole, and the row after that opens a new piece.
        if (text_.empty() || text_.back().size() >= pieceSize) {
            text_.emplace_back();
            // Room for the rows that end beyond the piece's size, as a rule.
            text_.back().reserve(pieceSize + 1024);
        }
        format_.appendResult(text_.back(), metric, value, artifacts, forArtifacts);
    }
    void addError(const MetricHandle& /*metric*/, const std::vector<NodeIndex>& /*forArtifacts*/,
                  const std::string& /*message*/) override
    {
    }

private:
    const RowText& format_;
    std::vector<std::string>& text_;
};

} // namespace

RowText::~RowText() = default;

void RowBuffer::check(const MetricHandle& metric) const
{
    // Compares addresses, not identifiers: the words do not name the metric, and replay gives
    // metric_ with every row.
    if (&metric != &metric_) {
        throw std::logic_error("RowBuffer: a row of " + metric.getID() + " among the rows of " + metric_.getID());
    }
}

void RowBuffer::addIndices(const std::vector<NodeIndex>& indices)
{
    words_.push_back(count(indices.size()));
    words_.insert(words_.end(), indices.begin(), indices.end());
}

void RowBuffer::addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                          const std::vector<NodeIndex>& forArtifacts)
{
    check(metric);
    if (const auto* scalar = std::get_if<std::uint64_t>(&value)) {
        words_.push_back(Scalar);
        addWide(words_, *scalar);
    } else {
        const auto& list = std::get<std::vector<std::uint64_t>>(value);
        words_.insert(words_.end(), {List, count(list.size())});
        for (const std::uint64_t v : list) {
            addWide(words_, v);
        }
    }
    addIndices(artifacts);
    addIndices(forArtifacts);
    ++resultCount_;
}

void RowBuffer::addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                         const std::string& message)
{
    check(metric);
    // The size before the push is the index the message is about to get.
    words_.insert(words_.end(), {Error, count(messages_.size())});
    messages_.push_back(message);
    addIndices(forArtifacts);
}

void RowBuffer::replay(ReportSink& sink, Rows rows) const
{
    replayWords(sink, rows, 0, words_.size());
}

// Decodes the records in [from, to); both ends must lie on record boundaries, since a word in
// mid-record would be taken for a kind.
void RowBuffer::replayWords(ReportSink& sink, Rows rows, std::size_t from, std::size_t to) const
{
    // The lists are kept from row to row, so that a row costs no allocation.
    std::vector<NodeIndex> artifacts;
    std::vector<NodeIndex> forArtifacts;
    std::vector<std::uint64_t> list;
    ResultValue value;
    std::size_t at = from;
    while (at < to) {
        const std::uint32_t kind = words_[at++];
        if (kind == Error) {
            const std::string& message = messages_[words_[at++]];
            // Decoded even when the error is not wanted, since reading is what moves on to the
            // next record.
            takeIndices(words_, at, forArtifacts);
            if (rows != Rows::Results) {
                sink.addError(metric_, forArtifacts, message);
            }
            continue;
        }
        if (kind == Scalar) {
            value = takeWide(words_, at);
        } else {
            list.resize(words_[at++]);
            for (std::uint64_t& v : list) {
                v = takeWide(words_, at);
            }
        }
        takeIndices(words_, at, artifacts);
        takeIndices(words_, at, forArtifacts);
        if (rows == Rows::Errors) {
            continue;
        }
        if (kind == Scalar) {
            sink.addResult(metric_, value, artifacts, forArtifacts);
        } else {
            // The list moves in and back out, keeping its storage.
            value = std::move(list);
            sink.addResult(metric_, value, artifacts, forArtifacts);
            list = std::move(std::get<std::vector<std::uint64_t>>(value));
        }
    }
}

// Gives the word offsets where slices begin, followed by the end of the words, so slice i runs
// from entry i to entry i + 1. The count must not be zero, and fewer slices may come out: 5
// results in 4 slices make 2 each, hence 3 slices.
std::vector<std::size_t> RowBuffer::sliceStarts(std::size_t count) const
{
    // Rounded up, so that the slices never exceed the count: 10 results in 4 slices give 3, 3, 3
    // and 1.
    const std::size_t perSlice = (resultCount_ + count - 1) / count;
    std::vector<std::size_t> starts {0};
    std::size_t results = 0;
    std::size_t at = 0;
    while (at < words_.size()) {
        // Errors do not count as results, so those following a slice's last result stay in that
        // slice and the next one starts at a result.
        if (results == perSlice * starts.size() && words_[at] != Error) {
            starts.push_back(at);
        }
        const std::uint32_t kind = words_[at];
        // Steps over the kind and value: 3 words for a scalar, 2 + 2 * 3 = 8 for a list of three,
        // 2 for an error. The loop below then skips the index lists, one for an error and two for
        // a result.
        at += kind == Scalar ? 3 : kind == List ? 2 + 2 * std::size_t {words_[at + 1]} : 2;
        for (int lists = kind == Error ? 1 : 2; lists > 0; --lists) {
            at += 1 + std::size_t {words_[at]};
        }
        results += kind == Error ? 0 : 1;
    }
    starts.push_back(words_.size());
    return starts;
}

void RowBuffer::writeText(const RowText& format, std::size_t threads)
{
    // Below this many results a slice is not worth a thread.
    constexpr std::size_t resultsEach = std::size_t {1} << 15U;
    // With 100000 results and 8 threads, 100000 / 32768 gives 3 slices; the lower bound of 1 also
    // covers an empty buffer and zero threads.
    const std::size_t slices = std::max<std::size_t>(1, std::min(threads, resultCount_ / resultsEach));
    text_.clear();
    if (slices == 1) {
        TextSink sink(format, text_);
        replay(sink, Rows::Results);
        textFormat_ = &format;
        return;
    }
    const std::vector<std::size_t> starts = sliceStarts(slices);
    // Sized before any thread starts, so each slice writes to its own element without a lock. The
    // format is shared, so its appendResult() must bear concurrent calls.
    std::vector<std::vector<std::string>> texts(starts.size() - 1);
    std::vector<std::exception_ptr> failures(texts.size());
    const auto writeSlice = [&](std::size_t slice) {
        try {
            TextSink sink(format, texts[slice]);
            replayWords(sink, Rows::Results, starts[slice], starts[slice + 1]);
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept for
            // the calling thread to rethrow.
            failures[slice] = std::current_exception();
        }
    };
    {
        std::vector<std::thread> helpers;
        // The helpers are joined however this block is left.
        const std::unique_ptr<std::vector<std::thread>, void (*)(std::vector<std::thread>*)> joined(
            &helpers, [](std::vector<std::thread>* started) {
                for (std::thread& helper : *started) {
                    helper.join();
                }
            });
        for (std::size_t slice = 1; slice < texts.size(); ++slice) {
            helpers.emplace_back(writeSlice, slice);
        }
        // The calling thread takes the first slice itself, so n slices need n - 1 helpers.
        writeSlice(0);
    }
    // Joined in slice order, whichever thread finished first, so the text keeps the order of the
    // rows.
    for (std::size_t slice = 0; slice < texts.size(); ++slice) {
        if (failures[slice]) {
            std::rethrow_exception(failures[slice]);
        }
        std::move(texts[slice].begin(), texts[slice].end(), std::back_inserter(text_));
    }
    textFormat_ = &format;
}

} // namespace qddash
