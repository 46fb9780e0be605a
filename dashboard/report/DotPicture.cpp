/*
 * Draws the query as Graphviz text in three passes: a node for each artifact, then a node for each
 * other item at the end of a relationship, then the edges. The ids of the nodes already declared
 * are kept in one set that the first two passes share, so each id is declared once however often
 * it turns up.
 */
#include "dashboard/report/DotPicture.hpp"

#include "host/foundation/i18n/ustring.hpp"

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

namespace qddash {
namespace {

std::string dotString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // A bare quote would end the string, and Graphviz would read a backslash as the start of
        // an escape such as \N, the node's name. A line break becomes the two characters \n, which
        // a label shows as a new line.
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

void writeDot(std::ostream& out, const ModelGraph& graph, const HierarchyLayers& layers)
{
    const auto number
        = [](std::uint64_t n) { return n == HierarchyLayers::none ? std::string("-") : std::to_string(n); };

    out << "digraph hierarchy {\n  rankdir=TB;\n  node [shape=box, fontname=\"Helvetica\"];\n";
    std::set<std::string> written;
    for (const alm::Artifact& a : graph.getQuery().getArtifacts()) {
        const NodeIndex node = graph.findNode(a);
        const std::string& id = *graph.getNodeId(node);
        if (!written.insert(id).second) {
            continue;
        }
        std::string label = id + "\n" + a->getType();
        if (!a->getAddress().empty()) {
            label += " " + fl::i18n::ustring_to_utf8(a->getAddress());
        }
        const std::uint64_t depth = layers.getDepth(node);
        const std::uint64_t breadth = layers.getBreadth(node);
        // Breadth measures every artifact but the references, so a node with
        // neither number is a reference; one with a breadth and no depth lies
        // on no chain that a depth run reported.
        const bool reference = breadth == HierarchyLayers::none && depth == HierarchyLayers::none;
        // A reference reads "depth -, breadth -" and is dashed; an artifact with breadth 3 and no
        // depth is grey and says that no depth run reached it.
        const bool unreached = !reference && depth == HierarchyLayers::none;
        label += unreached ? "\nno depth run reached it, breadth " + number(breadth)
                           : "\ndepth " + number(depth) + ", breadth " + number(breadth);
        out << "  " << dotString(id) << " [label=" << dotString(label)
            << (reference       ? ", style=dashed"
                    : unreached ? ", style=filled, fillcolor=lightgrey"
                                : "")
            << "];\n";
    }
    const auto itemNode = [&](const alm::Item& item) {
        const std::string* id = graph.findId(item);
        // The insert comes last in the condition, so an id is recorded only when its node is
        // really written. An artifact is not declared here; if only an edge names it, Graphviz
        // creates a plain box for it.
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
        // An edge needs an id at both ends to name its nodes.
        if (source == nullptr || destination == nullptr) {
            continue;
        }
        // Gathered first, as the brackets are written only around at least one attribute: an
        // unconnected relationship of kind 2 gets [label="kind 2", style=dotted].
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
