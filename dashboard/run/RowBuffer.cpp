/*
 * Packs report rows into a queue of 32-bit words and later unpacks them into another sink. Metric
 * names and error messages are kept in lists of their own, and the words refer to them by index.
 * The words carry no separators, so replay() has to read the fields in exactly the order in which
 * addResult() and addError() write them; a change to one side needs the same change to the other.
 */
#include "dashboard/run/RowBuffer.hpp"

#include <algorithm>
#include <stdexcept>

namespace qddash {
namespace {

void addWide(std::deque<std::uint32_t>& words, std::uint64_t value)
{
    // The high word goes first: 0x100000002 is stored as 1, 2.
    words.push_back(static_cast<std::uint32_t>(value >> 32U));
    words.push_back(static_cast<std::uint32_t>(value));
}

std::uint64_t takeWide(const std::deque<std::uint32_t>& words, std::size_t& at)
{
    // The high word is read in a statement of its own, because the operands of | have no fixed
    // order of evaluation and both reads advance `at`.
    const std::uint64_t high = words[at++];
    return (high << 32U) | words[at++];
}

std::uint32_t count(std::size_t size)
{
    // A size that does not fit in a word is refused, as a shortened length would make replay()
    // misread every word after it.
    if (size > UINT32_MAX) {
        throw std::length_error("RowBuffer: a row too long to hold");
    }
    return static_cast<std::uint32_t>(size);
}

} // namespace

void RowBuffer::addIndices(const std::vector<NodeIndex>& indices)
{
    words_.push_back(count(indices.size()));
    words_.insert(words_.end(), indices.begin(), indices.end());
}

std::vector<NodeIndex> RowBuffer::takeIndices(std::size_t& at) const
{
    const std::size_t size = words_[at++];
    // `at` stands on the first index here and is left just past the last one, where the next field
    // begins.
    std::vector<NodeIndex> indices(words_.begin() + static_cast<std::ptrdiff_t>(at),
                                   words_.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    return indices;
}

// For the first metric, the value 5, the artifact 7 and no for-artifacts, the words are Scalar, 0,
// 0, 5, 1, 7, 0.
void RowBuffer::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                          const std::vector<NodeIndex>& forArtifacts)
{
    const auto known = std::find(metrics_.begin(), metrics_.end(), metric);
    // For a new metric this is the current size, the index that it is about to get. It is taken
    // before push_back, which invalidates `known`.
    const std::uint32_t metricIndex = count(known - metrics_.begin());
    if (known == metrics_.end()) {
        metrics_.push_back(metric);
    }
    if (const auto* scalar = std::get_if<std::uint64_t>(&value)) {
        words_.insert(words_.end(), {Scalar, metricIndex});
        addWide(words_, *scalar);
    } else {
        const auto& list = std::get<std::vector<std::uint64_t>>(value);
        words_.insert(words_.end(), {List, metricIndex, count(list.size())});
        for (const std::uint64_t v : list) {
            addWide(words_, v);
        }
    }
    addIndices(artifacts);
    addIndices(forArtifacts);
}

void RowBuffer::addError(const std::string& metric, const std::vector<NodeIndex>& forArtifacts,
                         const std::string& message)
{
    const auto known = std::find(metrics_.begin(), metrics_.end(), metric);
    const std::uint32_t metricIndex = count(known - metrics_.begin());
    if (known == metrics_.end()) {
        metrics_.push_back(metric);
    }
    // The message's index is the list's size before the message is added.
    words_.insert(words_.end(), {Error, metricIndex, count(messages_.size())});
    messages_.push_back(message);
    addIndices(forArtifacts);
}

void RowBuffer::replay(ReportSink& sink)
{
    std::size_t at = 0;
    while (at < words_.size()) {
        const std::uint32_t kind = words_[at++];
        const std::string& metric = metrics_[words_[at++]];
        if (kind == Error) {
            const std::string& message = messages_[words_[at++]];
            sink.addError(metric, takeIndices(at), message);
            continue;
        }
        ResultValue value;
        if (kind == Scalar) {
            value = takeWide(words_, at);
        } else {
            std::vector<std::uint64_t> list(words_[at++]);
            for (std::uint64_t& v : list) {
                v = takeWide(words_, at);
            }
            value = std::move(list);
        }
        // Taken before the call, since the order in which arguments are evaluated is not fixed and
        // the artifacts come first in the words.
        const std::vector<NodeIndex> artifacts = takeIndices(at);
        sink.addResult(metric, value, artifacts, takeIndices(at));
    }
    // Reached only when the sink has taken every row. All three are emptied together, because the
    // words index into the other two, and the buffer can then be filled again.
    words_ = {};
    messages_ = {};
    metrics_ = {};
}

} // namespace qddash
