/*
 * Streams the "results" list while results arrive and writes the rest of the document in finish().
 * Results come through addResult(), or as text made earlier by appendResult(); both ways end in
 * writeResultText(), which opens the document at the first one. results_ is the only state that
 * tells whether the list is open, so finish() has to come once, after the last result. Errors,
 * leaves, violations and the gate are kept until then, as they follow the closed list.
 */
#include "dashboard/report/JsonWriter.hpp"

#include "dashboard/report/JsonString.hpp"

#include <charconv>
#include <iterator>
#include <limits>
#include <string_view>

namespace qddash {
namespace {

// Each result's text starts with this, whether or not it turns out to be the first;
// writeResultText() cuts it off by its size, so the two must stay in step.
constexpr std::string_view separator = ",\n";

void appendCount(std::string& text, std::uint64_t count)
{
    // digits10 is 19 for this type, but its largest value has 20 digits; the one extra place makes
    // every count fit, so the conversion cannot run out of room.
    char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), count).ptr;
    text.append(std::begin(digits), end);
}

} // namespace

void JsonWriter::appendResult(std::string& text, const MetricHandle& metric, const ResultValue& value,
                              const std::vector<NodeIndex>& artifacts, const std::vector<NodeIndex>& forArtifacts) const
{
    text += separator;
    text += "    {\n      \"metric\": ";
    appendJsonString(text, metric.getID());
    text += ",\n      \"value\": ";
    appendValue(text, value);
    text += ",\n      \"artifacts\": ";
    appendIds(text, artifacts);
    text += ",\n      \"for\": ";
    appendIds(text, forArtifacts);
    text += "\n    }";
}

void JsonWriter::addResult(const MetricHandle& metric, const ResultValue& value,
                           const std::vector<NodeIndex>& artifacts, const std::vector<NodeIndex>& forArtifacts)
{
    std::string text;
    appendResult(text, metric, value, artifacts, forArtifacts);
    writeResultText(text, 1);
}

void JsonWriter::writeResultText(const std::string& text, std::size_t count)
{
    // An empty text has no separator to cut, and substr() below would throw for it.
    if (text.empty()) {
        return;
    }
    // The first result opens the list in place of a separator.
    if (results_ == 0) {
        out_ << "{\n  \"results\": [\n" << std::string_view(text).substr(separator.size());
    } else {
        out_ << text;
    }
    // `count` may be 0 for a further piece of a batch whose first piece carried the whole count.
    // The text that opens the list needs a count above 0, or the next one would open it again.
    results_ += count;
}

void JsonWriter::finish()
{
    // Without results nothing has been written yet, so the opening brace and an empty list come
    // from here; otherwise only the open list is closed.
    std::string text = results_ == 0 ? "{\n  \"results\": []" : "\n  ]";
    text += ",\n  \"errors\": [";
    for (std::size_t i = 0; i < errors_.size(); ++i) {
        const ErrorRow& row = errors_[i];
        text += i == 0 ? "\n" : ",\n";
        text += "    {\n      \"metric\": ";
        appendJsonString(text, row.metric);
        text += ",\n      \"artifacts\": ";
        appendIds(text, row.forArtifacts);
        text += ",\n      \"for\": ";
        appendIds(text, row.forArtifacts);
        text += ",\n      \"message\": ";
        appendJsonString(text, row.message);
        text += "\n    }";
    }
    // With no errors the bracket closes directly behind the opening one, giving "[]" on one line;
    // the lists below do the same.
    text += errors_.empty() ? "]" : "\n  ]";
    // The key is left out when no leaves were set, while a set but empty list is written as "[]",
    // so a reader can tell the two cases apart.
    if (leavesWithoutDepth_) {
        text += ",\n  \"leavesWithoutDepth\": [";
        for (std::size_t i = 0; i < leavesWithoutDepth_->size(); ++i) {
            text += i == 0 ? "\n    " : ",\n    ";
            appendId(text, (*leavesWithoutDepth_)[i]);
        }
        text += leavesWithoutDepth_->empty() ? "]" : "\n  ]";
    }
    if (violations_) {
        text += ",\n  \"violations\": [";
        for (std::size_t i = 0; i < violations_->size(); ++i) {
            const Violation& v = (*violations_)[i];
            text += i == 0 ? "\n" : ",\n";
            text += "    {\n      \"metric\": ";
            appendJsonString(text, v.metric);
            text += ",\n      \"artifacts\": ";
            appendIds(text, v.artifacts);
            text += ",\n      \"for\": ";
            appendIds(text, v.forArtifacts);
            text += ",\n      \"value\": ";
            appendValue(text, v.value);
            text += ",\n      \"limit\": " + std::to_string(v.limit);
            // Against a baseline: the class, the rule and the baseline's value.
            if (v.violationClass != ViolationClass::Unclassified) {
                text += ",\n      \"class\": \"" + std::string(classText(v.violationClass)) + "\"";
            }
            if (v.rule != LimitRule::Max) {
                text += ",\n      \"rule\": \"" + std::string(ruleText(v.rule)) + "\"";
            }
            if (v.baseline) {
                text += ",\n      \"baseline\": ";
                appendValue(text, *v.baseline);
            }
            text += "\n    }";
        }
        text += violations_->empty() ? "]" : "\n  ]";
    }
    if (gate_) {
        appendGate(text);
    }
    text += "\n}\n";
    out_ << text;
}

// The run gated against, and beside the violations those of the baseline
// that are none now.
void JsonWriter::appendGate(std::string& text) const
{
    // The ids of a fixed violation are stored as text, not as nodes of the present graph, so
    // appendIds() cannot write them. An id without a value becomes null, as in appendId().
    const auto appendStoredIds = [&text](const IdList& ids) {
        text += '[';
        for (std::size_t i = 0; i < ids.size(); ++i) {
            text += i == 0 ? "" : ", ";
            if (ids[i]) {
                appendJsonString(text, *ids[i]);
            } else {
                text += "null";
            }
        }
        text += ']';
    };
    text += ",\n  \"baseline\": {\"run\": " + std::to_string(gate_->baseline.id) + ", \"label\": ";
    appendJsonString(text, gate_->baseline.label);
    text += ", \"time\": ";
    appendJsonString(text, gate_->baseline.time);
    text += "},\n  \"fixed\": [";
    for (std::size_t i = 0; i < gate_->fixed.size(); ++i) {
        const BaselineViolation& f = gate_->fixed[i];
        text += i == 0 ? "\n" : ",\n";
        text += "    {\n      \"metric\": ";
        appendJsonString(text, f.metric);
        text += ",\n      \"artifacts\": ";
        appendStoredIds(f.artifacts);
        text += ",\n      \"for\": ";
        appendStoredIds(f.forIds);
        text += ",\n      \"baseline\": ";
        // A fixed violation has only the value it had in the baseline, so it gets no "value"
        // member as the present violations do.
        appendValue(text, f.baseline);
        text += ",\n      \"limit\": " + std::to_string(f.limit) + "\n    }";
    }
    text += gate_->fixed.empty() ? "]" : "\n  ]";
}

void JsonWriter::appendValue(std::string& text, const ResultValue& value)
{
    // A value is either a single count or a list of counts; std::get below would throw for
    // anything else.
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        appendCount(text, *count);
    } else {
        const auto& list = std::get<std::vector<std::uint64_t>>(value);
        appendList(text, list.size(), [&list](std::string& to, std::size_t i) { appendCount(to, list[i]); });
    }
}

// The indentation is fixed: elements at eight blanks and the closing bracket at six, which fits
// only a list that is a member of an object in one of the top-level lists. The counts 1 and 2 give
// "[", then "1," and "2" on lines of their own, then "]". `element` writes the element at the
// given index and adds no separator itself.
template <typename Element>
void JsonWriter::appendList(std::string& text, std::size_t count, const Element& element)
{
    if (count == 0) {
        text += "[]";
        return;
    }
    text += "[";
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? "\n" : ",\n";
        text += "        ";
        element(text, i);
    }
    text += "\n      ]";
}

void JsonWriter::appendIds(std::string& text, const std::vector<NodeIndex>& artifacts) const
{
    appendList(text, artifacts.size(), [&](std::string& to, std::size_t i) { appendId(to, artifacts[i]); });
}

void JsonWriter::appendId(std::string& text, NodeIndex node) const
{
    const std::string* id = graph_.getNodeId(node);
    if (id != nullptr) {
        appendJsonString(text, *id);
    } else {
        text += "null";
    }
}

} // namespace qddash
