#include "tools/qd-dashboard/ReportWriter.hpp"

#include "host/foundation/i18n/ustring.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace qddash {
namespace {

const std::string depthID = "qdcomp.LayerDepth";
const std::string breadthID = "qdcomp.LayerBreadth";

std::string valueText(const ResultValue& value)
{
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        return std::to_string(*count);
    }
    std::string text;
    for (const std::uint64_t v : std::get<std::vector<std::uint64_t>>(value)) {
        text += (text.empty() ? "" : " ") + std::to_string(v);
    }
    return text;
}

std::string idsText(const std::vector<ArtifactId>& ids, const char* separator)
{
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        text += (i == 0 ? "" : separator) + ids[i].value_or("null");
    }
    return text;
}

nlohmann::ordered_json idsJson(const std::vector<ArtifactId>& ids)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ArtifactId& id : ids) {
        list.push_back(id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr));
    }
    return list;
}

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

std::string dotString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c != '\r') {
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace

void writeTable(std::ostream& out, const RunReport& report)
{
    std::size_t metricWidth = std::string("metric").size();
    std::size_t valueWidth = std::string("value").size();
    for (const ResultRow& row : report.results) {
        metricWidth = std::max(metricWidth, row.metric.size());
        valueWidth = std::max(valueWidth, valueText(row.value).size());
    }
    out << fmt::format("{:<{}}  {:>{}}  {}\n", "metric", metricWidth, "value", valueWidth, "artifacts");
    for (const ResultRow& row : report.results) {
        out << fmt::format("{:<{}}  {:>{}}  {}\n", row.metric, metricWidth, valueText(row.value), valueWidth,
                           idsText(row.artifacts, " "));
    }
}

void writeJson(std::ostream& out, const RunReport& report)
{
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (const ResultRow& row : report.results) {
        nlohmann::ordered_json r;
        r["metric"] = row.metric;
        if (const auto* count = std::get_if<std::uint64_t>(&row.value)) {
            r["value"] = *count;
        } else {
            r["value"] = std::get<std::vector<std::uint64_t>>(row.value);
        }
        r["artifacts"] = idsJson(row.artifacts);
        results.push_back(std::move(r));
    }
    nlohmann::ordered_json errors = nlohmann::ordered_json::array();
    for (const ErrorRow& row : report.errors) {
        nlohmann::ordered_json e;
        e["metric"] = row.metric;
        e["artifacts"] = idsJson(row.artifacts);
        e["message"] = row.message;
        errors.push_back(std::move(e));
    }
    nlohmann::ordered_json document;
    document["results"] = std::move(results);
    document["errors"] = std::move(errors);
    // Messages come from outside; a byte that is not UTF-8 is replaced
    // rather than failing the whole output.
    out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

void writeCsv(std::ostream& out, const RunReport& report)
{
    out << "metric,value,artifacts\n";
    for (const ResultRow& row : report.results) {
        out << csvField(row.metric) << "," << csvField(valueText(row.value)) << ","
            << csvField(idsText(row.artifacts, " ")) << "\n";
    }
}

void writeErrors(std::ostream& out, const RunReport& report)
{
    for (const ErrorRow& row : report.errors) {
        out << row.metric << " [" << idsText(row.artifacts, ", ") << "]: " << row.message << "\n";
    }
}

void writeDot(std::ostream& out, const ModelGraph& graph, const RunReport& hierarchy)
{
    // A node's depth is its layer on the reported chains, counted from the
    // root as 1; a node reached along chains of different lengths shows the
    // deepest layer it stands in.
    std::map<std::string, std::uint64_t> depth;
    std::map<std::string, std::uint64_t> breadth;
    for (const ResultRow& row : hierarchy.results) {
        const auto* value = std::get_if<std::uint64_t>(&row.value);
        if (value == nullptr || row.artifacts.empty()) {
            continue;
        }
        if (row.metric == depthID) {
            // [deepest, root, ..., parent of the deepest]
            for (std::size_t i = 1; i < row.artifacts.size(); ++i) {
                if (row.artifacts[i]) {
                    depth[*row.artifacts[i]] = std::max<std::uint64_t>(depth[*row.artifacts[i]], i);
                }
            }
            if (row.artifacts[0]) {
                depth[*row.artifacts[0]] = std::max<std::uint64_t>(depth[*row.artifacts[0]], row.artifacts.size());
            }
        } else if (row.metric == breadthID && row.artifacts[0]) {
            breadth[*row.artifacts[0]] = *value;
        }
    }
    const auto number = [](const std::map<std::string, std::uint64_t>& m, const std::string& id) {
        const auto it = m.find(id);
        return it == m.end() ? std::string("-") : std::to_string(it->second);
    };

    out << "digraph hierarchy {\n  rankdir=TB;\n  node [shape=box, fontname=\"Helvetica\"];\n";
    std::set<std::string> written;
    for (const alm::Artifact& a : graph.getQuery().getArtifacts()) {
        const std::string& id = *graph.findId(a);
        if (!written.insert(id).second) {
            continue;
        }
        std::string label = id + "\n" + a->getType();
        if (!a->getAddress().empty()) {
            label += " " + fl::i18n::ustring_to_utf8(a->getAddress());
        }
        label += "\ndepth " + number(depth, id) + ", breadth " + number(breadth, id);
        out << "  " << dotString(id) << " [label=" << dotString(label)
            << (breadth.count(id) == 0 && depth.count(id) == 0 ? ", style=dashed" : "") << "];\n";
    }
    const auto itemNode = [&](const alm::Item& item) {
        const std::string* id = graph.findId(item);
        if (id != nullptr && alm::Artifact::cast(item).isEmpty() && written.insert(*id).second) {
            out << "  " << dotString(*id) << " [label=" << dotString(*id + "\nitem") << ", shape=ellipse];\n";
        }
    };
    for (const alm::Relationship& r : graph.getQuery().getRelationships()) {
        itemNode(r->getSourceItem());
        itemNode(r->getDestinationItem());
    }
    for (const alm::Relationship& r : graph.getQuery().getRelationships()) {
        const std::string* source = graph.findId(r->getSourceItem());
        const std::string* destination = graph.findId(r->getDestinationItem());
        if (source == nullptr || destination == nullptr) {
            continue;
        }
        std::vector<std::string> attributes;
        if (r->getKind() != 1) {
            attributes.push_back("label=" + dotString("kind " + std::to_string(r->getKind())));
        }
        if (!r->getIsConnected()) {
            attributes.emplace_back("style=dotted");
        }
        out << "  " << dotString(*source) << " -> " << dotString(*destination);
        if (!attributes.empty()) {
            out << " [" << fmt::format("{}", fmt::join(attributes, ", ")) << "]";
        }
        out << ";\n";
    }
    out << "}\n";
}

} // namespace qddash
