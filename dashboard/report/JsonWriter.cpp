#include "dashboard/report/JsonWriter.hpp"

#include <nlohmann/json.hpp>

namespace qddash {

void JsonWriter::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                           const std::vector<NodeIndex>& forArtifacts)
{
    out_ << (results_++ == 0 ? "{\n  \"results\": [\n" : ",\n") << "    {\n      \"metric\": " << string(metric)
         << ",\n      \"value\": ";
    writeValue(value);
    out_ << ",\n      \"artifacts\": ";
    writeIds(artifacts);
    out_ << ",\n      \"for\": ";
    writeIds(forArtifacts);
    out_ << "\n    }";
}

void JsonWriter::finish()
{
    out_ << (results_ == 0 ? "{\n  \"results\": []" : "\n  ]") << ",\n  \"errors\": [";
    for (std::size_t i = 0; i < errors_.size(); ++i) {
        const ErrorRow& row = errors_[i];
        out_ << (i == 0 ? "\n" : ",\n") << "    {\n      \"metric\": " << string(row.metric)
             << ",\n      \"artifacts\": ";
        writeIds(row.forArtifacts);
        out_ << ",\n      \"for\": ";
        writeIds(row.forArtifacts);
        out_ << ",\n      \"message\": " << string(row.message) << "\n    }";
    }
    out_ << (errors_.empty() ? "]" : "\n  ]");
    if (leavesWithoutDepth_) {
        out_ << ",\n  \"leavesWithoutDepth\": [";
        for (std::size_t i = 0; i < leavesWithoutDepth_->size(); ++i) {
            const std::string* id = graph_.getNodeId((*leavesWithoutDepth_)[i]);
            out_ << (i == 0 ? "\n    " : ",\n    ") << (id != nullptr ? string(*id) : std::string("null"));
        }
        out_ << (leavesWithoutDepth_->empty() ? "]" : "\n  ]");
    }
    if (violations_) {
        out_ << ",\n  \"violations\": [";
        for (std::size_t i = 0; i < violations_->size(); ++i) {
            const Violation& v = (*violations_)[i];
            out_ << (i == 0 ? "\n" : ",\n") << "    {\n      \"metric\": " << string(v.metric)
                 << ",\n      \"artifacts\": ";
            writeIds(v.artifacts);
            out_ << ",\n      \"for\": ";
            writeIds(v.forArtifacts);
            out_ << ",\n      \"value\": ";
            writeValue(v.value);
            out_ << ",\n      \"limit\": " << v.limit;
            // Against a baseline: the class, the rule and the baseline's value.
            if (v.violationClass != ViolationClass::unclassified) {
                out_ << ",\n      \"class\": \"" << classText(v.violationClass) << "\"";
            }
            if (v.rule != LimitRule::max) {
                out_ << ",\n      \"rule\": \"" << ruleText(v.rule) << "\"";
            }
            if (v.baseline) {
                out_ << ",\n      \"baseline\": ";
                writeValue(*v.baseline);
            }
            out_ << "\n    }";
        }
        out_ << (violations_->empty() ? "]" : "\n  ]");
    }
    out_ << "\n}\n";
}

void JsonWriter::writeValue(const ResultValue& value)
{
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        out_ << *count;
    } else {
        const auto& list = std::get<std::vector<std::uint64_t>>(value);
        writeList(list.size(), [&list](std::size_t i) { return std::to_string(list[i]); });
    }
}

std::string JsonWriter::string(const std::string& text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <typename Element>
void JsonWriter::writeList(std::size_t count, const Element& element)
{
    if (count == 0) {
        out_ << "[]";
        return;
    }
    out_ << "[";
    for (std::size_t i = 0; i < count; ++i) {
        out_ << (i == 0 ? "\n" : ",\n") << "        " << element(i);
    }
    out_ << "\n      ]";
}

void JsonWriter::writeIds(const std::vector<NodeIndex>& artifacts)
{
    writeList(artifacts.size(), [&](std::size_t i) {
        const std::string* id = graph_.getNodeId(artifacts[i]);
        return id != nullptr ? string(*id) : std::string("null");
    });
}

} // namespace qddash
