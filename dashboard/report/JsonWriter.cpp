/*
 * Writes one JSON document piece by piece: results go to the stream as they come, and finish()
 * adds the parts that are only known at the end. Each result's text starts with a separator, so it
 * can be rendered without knowing its place, and writeResultText() turns the first separator into
 * the opening of the document. results_ tells both whether the list is open, so finish() must come
 * once, after the last result.
 */
#include "dashboard/report/JsonWriter.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace qddash {
namespace {

constexpr std::string_view separator = ",\n";

} // namespace

void JsonWriter::appendResult(std::string& text, const std::string& metric, const ResultValue& value,
                              const std::vector<NodeIndex>& artifacts, const std::vector<NodeIndex>& forArtifacts) const
{
    // Always present, even on the first result; writeResultText() relies on it being there to cut
    // off.
    text += separator;
    text += "    {\n      \"metric\": ";
    text += string(metric);
    text += ",\n      \"value\": ";
    appendValue(text, value);
    text += ",\n      \"artifacts\": ";
    appendIds(text, artifacts);
    text += ",\n      \"for\": ";
    appendIds(text, forArtifacts);
    text += "\n    }";
}

void JsonWriter::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                           const std::vector<NodeIndex>& forArtifacts)
{
    std::string text;
    appendResult(text, metric, value, artifacts, forArtifacts);
    writeResultText(text, 1);
}

void JsonWriter::writeResultText(const std::string& text, std::size_t count)
{
    // An empty text has no separator to cut, and substr() beyond its end would throw.
    if (text.empty()) {
        return;
    }
    // The first result opens the list in place of a separator.
    if (results_ == 0) {
        out_ << "{\n  \"results\": [\n" << std::string_view(text).substr(separator.size());
    } else {
        out_ << text;
    }
    // The count may cover more than this text: ReportWriter::takeRows() passes the number for all
    // its texts with the first one and 0 with the rest. Only whether the sum is zero matters here.
    results_ += count;
}

void JsonWriter::finish()
{
    // Without results nothing has been written yet, so the document is opened here too, with an
    // empty list.
    std::string text = results_ == 0 ? "{\n  \"results\": []" : "\n  ]";
    text += ",\n  \"errors\": [";
    for (std::size_t i = 0; i < errors_.size(); ++i) {
        const ErrorRow& row = errors_[i];
        text += i == 0 ? "\n" : ",\n";
        text += "    {\n      \"metric\": " + string(row.metric) + ",\n      \"artifacts\": ";
        appendIds(text, row.forArtifacts);
        text += ",\n      \"for\": ";
        appendIds(text, row.forArtifacts);
        text += ",\n      \"message\": " + string(row.message) + "\n    }";
    }
    text += errors_.empty() ? "]" : "\n  ]";
    // The key is left out when the leaves were not set, while a set but empty list is written as
    // [], so a reader can tell the two apart. The violations below work the same way.
    if (leavesWithoutDepth_) {
        text += ",\n  \"leavesWithoutDepth\": [";
        for (std::size_t i = 0; i < leavesWithoutDepth_->size(); ++i) {
            const std::string* id = graph_.getNodeId((*leavesWithoutDepth_)[i]);
            // This list stands directly in the document, so its ids are indented by four blanks;
            // appendList() uses eight, for lists inside an object, and does not fit.
            text += i == 0 ? "\n    " : ",\n    ";
            text += id != nullptr ? string(*id) : std::string("null");
        }
        text += leavesWithoutDepth_->empty() ? "]" : "\n  ]";
    }
    if (violations_) {
        text += ",\n  \"violations\": [";
        for (std::size_t i = 0; i < violations_->size(); ++i) {
            const Violation& v = (*violations_)[i];
            text += i == 0 ? "\n" : ",\n";
            text += "    {\n      \"metric\": " + string(v.metric) + ",\n      \"artifacts\": ";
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
    text += "\n}\n";
    out_ << text;
}

void JsonWriter::appendValue(std::string& text, const ResultValue& value)
{
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        text += std::to_string(*count);
    } else {
        const auto& list = std::get<std::vector<std::uint64_t>>(value);
        appendList(text, list.size(), [&list](std::size_t i) { return std::to_string(list[i]); });
    }
}

std::string JsonWriter::string(const std::string& text)
{
    // dump() adds the quotes and escapes. The false keeps characters beyond ASCII as UTF-8, and
    // the replace handler puts U+FFFD for bad bytes, where the default handler would throw.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <typename Element>
void JsonWriter::appendList(std::string& text, std::size_t count, const Element& element)
{
    // The library's indented form also writes an empty array as [] on one line.
    if (count == 0) {
        text += "[]";
        return;
    }
    text += "[";
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? "\n" : ",\n";
        text += "        ";
        text += element(i);
    }
    text += "\n      ]";
}

void JsonWriter::appendIds(std::string& text, const std::vector<NodeIndex>& artifacts) const
{
    // A node without an id becomes a bare null, which differs from the quoted id "null".
    appendList(text, artifacts.size(), [&](std::size_t i) {
        const std::string* id = graph_.getNodeId(artifacts[i]);
        return id != nullptr ? string(*id) : std::string("null");
    });
}

} // namespace qddash
