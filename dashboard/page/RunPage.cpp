#include "dashboard/page/RunPage.hpp"

#include "dashboard/page/PageDocument.hpp"
#include "dashboard/page/PageJson.hpp"
#include "host/foundation/i18n/ustring.hpp"

#include <cstdint>
#include <unordered_map>

namespace qddash {
namespace {

// Counts beyond this lose digits as JavaScript numbers; they are written as
// strings and shown as they are.
constexpr std::uint64_t exactInScript = (std::uint64_t {1} << 53) - 1;

void writeCount(std::ostream& out, std::uint64_t count)
{
    if (count <= exactInScript) {
        out << count;
    } else {
        out << '"' << count << '"';
    }
}

// A layer number: -1 where there is none.
void writeLayer(std::ostream& out, std::uint64_t layer)
{
    if (layer == HierarchyLayers::none) {
        out << "-1";
    } else {
        writeCount(out, layer);
    }
}

} // namespace

RunPage::RunPage(std::ostream& out, const ModelGraph& graph, const HierarchyLayers& layers, const std::string& title)
    : ReportWriter(out, graph), layers_(layers)
{
    PageDocument(out_).begin();
    out_ << "\"kind\":\"run\",\"title\":" << pageJsonString(title) << ",\n\"results\":[";
}

void RunPage::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                        const std::vector<NodeIndex>& forArtifacts)
{
    out_ << (results_++ == 0 ? "\n[" : ",\n[") << metricIndex(metric) << ',';
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        writeCount(out_, *count);
    } else {
        const auto& list = std::get<std::vector<std::uint64_t>>(value);
        out_ << '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
            out_ << (i == 0 ? "" : ",");
            writeCount(out_, list[i]);
        }
        out_ << ']';
    }
    out_ << ',';
    writeNodeList(artifacts);
    out_ << ',';
    writeNodeList(forArtifacts);
    out_ << ']';
}

void RunPage::finish()
{
    out_ << "],\n\"errors\":[";
    for (std::size_t i = 0; i < errors_.size(); ++i) {
        const ErrorRow& row = errors_[i];
        out_ << (i == 0 ? "\n[" : ",\n[") << metricIndex(row.metric) << ',';
        writeNodeList(row.forArtifacts);
        out_ << ',' << pageJsonString(row.message) << ']';
    }
    out_ << "],\n\"metrics\":[";
    for (std::size_t i = 0; i < metrics_.size(); ++i) {
        out_ << (i == 0 ? "" : ",") << pageJsonString(*metrics_[i]);
    }
    out_ << "],\n";
    writeNodes();
    writeHierarchy();
    PageDocument(out_).end();
}

std::size_t RunPage::metricIndex(const std::string& metric)
{
    const auto [at, added] = metricIndex_.emplace(metric, metrics_.size());
    if (added) {
        metrics_.push_back(&at->first);
    }
    return at->second;
}

void RunPage::writeNodes()
{
    const std::vector<alm::Artifact>& artifacts = graph_.getArtifacts();
    out_ << "\"artifactCount\":" << artifacts.size() << ",\n\"ids\":[";
    for (std::size_t node = 0; node < graph_.getNodeCount(); ++node) {
        out_ << (node == 0 ? "" : ",") << pageJsonString(*graph_.getNodeId(static_cast<NodeIndex>(node)));
    }

    // Types by their index in a list of the distinct ones.
    std::unordered_map<std::string, std::size_t> typeIndex;
    std::vector<const std::string*> types;
    out_ << "],\n\"types\":[";
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        const std::string& type = artifacts[i]->getType();
        const auto [at, added] = typeIndex.emplace(type, types.size());
        if (added) {
            types.push_back(&at->first);
        }
        out_ << (i == 0 ? "" : ",") << at->second;
    }
    out_ << "],\n\"typeNames\":[";
    for (std::size_t i = 0; i < types.size(); ++i) {
        out_ << (i == 0 ? "" : ",") << pageJsonString(*types[i]);
    }
    out_ << "],\n\"addresses\":[";
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        out_ << (i == 0 ? "" : ",") << pageJsonString(fl::i18n::ustring_to_utf8(artifacts[i]->getAddress()));
    }

    // Code and scripts, each distinct text once: [node, text index] pairs.
    std::unordered_map<std::u16string, std::size_t> textIndex;
    std::vector<const std::u16string*> texts;
    out_ << "],\n\"code\":[";
    bool first = true;
    for (const std::size_t i : graph_.getCodeArtifacts()) {
        const std::optional<std::u16string>& code = artifacts[i]->getCode();
        const std::u16string* text = code ? &*code : graph_.findScript(graph_.getScriptKey(i));
        if (text == nullptr) {
            continue;
        }
        const auto [at, added] = textIndex.emplace(*text, texts.size());
        if (added) {
            texts.push_back(&at->first);
        }
        out_ << (first ? "" : ",") << i << ',' << at->second;
        first = false;
    }
    out_ << "],\n\"texts\":[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out_ << (i == 0 ? "" : ",\n") << pageJsonString(fl::i18n::ustring_to_utf8(*texts[i]));
    }

    out_ << "],\n\"depth\":[";
    for (std::size_t node = 0; node < graph_.getNodeCount(); ++node) {
        out_ << (node == 0 ? "" : ",");
        writeLayer(out_, layers_.getDepth(static_cast<NodeIndex>(node)));
    }
    out_ << "],\n\"breadth\":[";
    for (std::size_t node = 0; node < graph_.getNodeCount(); ++node) {
        out_ << (node == 0 ? "" : ",");
        writeLayer(out_, layers_.getBreadth(static_cast<NodeIndex>(node)));
    }
    out_ << "],\n";
}

void RunPage::writeHierarchy()
{
    // Relationships as flat [source, destination] pairs; kinds other than 1
    // as [relationship, kind] pairs, the unconnected ones by index.
    const alm::gdb::QueryResult& query = graph_.getQuery();
    std::vector<std::pair<std::size_t, std::uint32_t>> kinds;
    std::vector<std::size_t> loose;
    out_ << "\"edges\":[";
    std::size_t edges = 0;
    for (const alm::Relationship& r : query.getRelationships()) {
        const NodeIndex source = graph_.findNode(r->getSourceItem());
        const NodeIndex destination = graph_.findNode(r->getDestinationItem());
        if (source == ModelGraph::noNode || destination == ModelGraph::noNode) {
            continue;
        }
        if (r->getKind() != 1) {
            kinds.emplace_back(edges, r->getKind());
        }
        if (!r->getIsConnected()) {
            loose.push_back(edges);
        }
        out_ << (edges++ == 0 ? "" : ",") << source << ',' << destination;
    }
    out_ << "],\n\"kinds\":[";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        out_ << (i == 0 ? "" : ",") << kinds[i].first << ',' << kinds[i].second;
    }
    out_ << "],\n\"loose\":[";
    for (std::size_t i = 0; i < loose.size(); ++i) {
        out_ << (i == 0 ? "" : ",") << loose[i];
    }
    out_ << "],\n\"roots\":";
    std::vector<NodeIndex> roots;
    for (const alm::Item& root : query.getRootItems()) {
        roots.push_back(graph_.findNode(root));
    }
    writeNodeList(roots);
    // References, marked as the picture marks them: the query's artifacts
    // that stand on chains without being a layer, so have neither number.
    out_ << ",\n\"references\":";
    std::vector<NodeIndex> references;
    for (const alm::Artifact& a : query.getArtifacts()) {
        const NodeIndex node = graph_.findNode(a);
        if (layers_.getDepth(node) == HierarchyLayers::none && layers_.getBreadth(node) == HierarchyLayers::none) {
            references.push_back(node);
        }
    }
    writeNodeList(references);
    out_ << '\n';
}

void RunPage::writeNodeList(const std::vector<NodeIndex>& nodes)
{
    out_ << '[';
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        out_ << (i == 0 ? "" : ",");
        if (nodes[i] == ModelGraph::noNode) {
            out_ << "null";
        } else {
            out_ << nodes[i];
        }
    }
    out_ << ']';
}

} // namespace qddash
