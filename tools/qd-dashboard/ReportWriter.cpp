/*
 * Turns metric results into table, JSON or CSV text on a stream, and a query's hierarchy into a
 * Graphviz digraph. makeReportWriter() picks the writer; each run then feeds it through
 * addResult() and addError(), and finish() ends the output. The table keeps its rows until
 * finish(), while JSON and CSV write a row at once. Errors are held in the base class: JSON prints
 * them in finish(), and for the other two formats they come out through writeErrors().
 * HierarchyLayers takes the same kind of rows but keeps only layer numbers, so it has to be filled
 * before writeDot() reads it.
 */
#include "tools/qd-dashboard/ReportWriter.hpp"

#include "host/foundation/i18n/ustring.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace qddash {
namespace {

const std::string depthID = "qdcomp.LayerDepth";
const std::string breadthID = "qdcomp.LayerBreadth";

// A list becomes its numbers joined by blanks, so {3, 5} gives "3 5" and an empty list gives an
// empty string. Testing `text` for emptiness is enough to place the blanks, because a printed
// number is never empty.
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

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b". Other text passes through unchanged.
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

// Builds a quoted DOT string. Backslashes are escaped so that one in an id is not read as a
// Graphviz escape, a line feed becomes the two characters \n, which Graphviz shows as a line
// break, and carriage returns are dropped.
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

// Holds every row, compactly, since the columns' widths are known only once
// the last row is in.
class TableWriter : public ReportWriter {
public:
    using ReportWriter::ReportWriter;

    void addResult(const std::string& metric, const ResultValue& value,
                   const std::vector<NodeIndex>& artifacts) override
    {
        const auto known = std::find(metrics_.begin(), metrics_.end(), metric);
        // For a metric not seen before, this index equals the current size, which is the place
        // push_back() then fills. It is taken before the push because growing the vector
        // invalidates `known`.
        const auto metricIndex = static_cast<std::uint32_t>(known - metrics_.begin());
        if (known == metrics_.end()) {
            metrics_.push_back(metric);
        }
        // The value count starts at 0 and is set below, once it is known whether the value is a
        // single count or a list.
        Row row {metricIndex, 0, static_cast<std::uint32_t>(artifacts.size()), false};
        if (const auto* count = std::get_if<std::uint64_t>(&value)) {
            row.scalar = true;
            row.valueCount = 1;
            values_.push_back(*count);
        } else {
            const auto& list = std::get<std::vector<std::uint64_t>>(value);
            row.valueCount = static_cast<std::uint32_t>(list.size());
            values_.insert(values_.end(), list.begin(), list.end());
        }
        artifacts_.insert(artifacts_.end(), artifacts.begin(), artifacts.end());
        rows_.push_back(row);
        // The widths grow with each row, so finish() can align the heading and all rows in one
        // pass.
        metricWidth_ = std::max(metricWidth_, metric.size());
        valueWidth_ = std::max(valueWidth_, valueText(value).size());
    }

    void finish() override
    {
        out_ << fmt::format("{:<{}}  {:>{}}  {}\n", "metric", metricWidth_, "value", valueWidth_, "artifacts");
        // Rows store lengths, not offsets, so these two cursors must advance in the order the rows
        // were added. With value counts 1 and 3, the second row reads values_[1] to values_[3].
        std::size_t value = 0;
        std::size_t artifact = 0;
        ResultValue rowValue;
        std::vector<NodeIndex> rowArtifacts;
        for (const Row& row : rows_) {
            // A single count and a list of one number both have valueCount 1; the flag tells which
            // alternative to rebuild.
            if (row.scalar) {
                rowValue = values_[value];
            } else {
                rowValue
                    = std::vector<std::uint64_t>(values_.begin() + static_cast<std::ptrdiff_t>(value),
                                                 values_.begin() + static_cast<std::ptrdiff_t>(value + row.valueCount));
            }
            rowArtifacts.assign(artifacts_.begin() + static_cast<std::ptrdiff_t>(artifact),
                                artifacts_.begin() + static_cast<std::ptrdiff_t>(artifact + row.artifactCount));
            value += row.valueCount;
            artifact += row.artifactCount;
            out_ << fmt::format("{:<{}}  {:>{}}  {}\n", metrics_[row.metric], metricWidth_, valueText(rowValue),
                                valueWidth_, idsText(rowArtifacts, " "));
        }
    }

private:
    // One result without its data: `metric` indexes metrics_, and the two counts give the lengths
    // of the row's slices of values_ and artifacts_.
    struct Row {
        std::uint32_t metric;
        std::uint32_t valueCount;
        std::uint32_t artifactCount;
        bool scalar;
    };

    std::vector<std::string> metrics_;
    // Deques grow without copying what they hold.
    std::deque<Row> rows_;
    std::deque<std::uint64_t> values_;
    std::deque<NodeIndex> artifacts_;
    // Both widths start at the length of their heading, so short values cannot push the heading
    // out of line.
    std::size_t metricWidth_ = std::string("metric").size();
    std::size_t valueWidth_ = std::string("value").size();
};

// Writes each result as it comes, laid out as the JSON library's two-space
// indented form of the whole document would be.
class JsonWriter : public ReportWriter {
public:
    using ReportWriter::ReportWriter;

    void addResult(const std::string& metric, const ResultValue& value,
                   const std::vector<NodeIndex>& artifacts) override
    {
        // The first result opens the document and each later one starts with the comma that ends
        // its predecessor. No object writes its own trailing comma, since it cannot know whether
        // another follows.
        out_ << (results_++ == 0 ? "{\n  \"results\": [\n" : ",\n") << "    {\n      \"metric\": " << string(metric)
             << ",\n      \"value\": ";
        if (const auto* count = std::get_if<std::uint64_t>(&value)) {
            out_ << *count;
        } else {
            const auto& list = std::get<std::vector<std::uint64_t>>(value);
            writeList(list.size(), [&list](std::size_t i) { return std::to_string(list[i]); });
        }
        out_ << ",\n      \"artifacts\": ";
        writeIds(artifacts);
        out_ << "\n    }";
    }

    void finish() override
    {
        // Without any result the opening has not been written yet, so it is written here with an
        // empty list; the output is then still a complete JSON object.
        out_ << (results_ == 0 ? "{\n  \"results\": []" : "\n  ]") << ",\n  \"errors\": [";
        for (std::size_t i = 0; i < errors_.size(); ++i) {
            const ErrorRow& row = errors_[i];
            out_ << (i == 0 ? "\n" : ",\n") << "    {\n      \"metric\": " << string(row.metric)
                 << ",\n      \"artifacts\": ";
            writeIds(row.artifacts);
            out_ << ",\n      \"message\": " << string(row.message) << "\n    }";
        }
        out_ << (errors_.empty() ? "]" : "\n  ]") << "\n}\n";
    }

private:
    // Messages come from outside; a byte that is not UTF-8 is replaced
    // rather than failing the whole output.
    static std::string string(const std::string& text)
    {
        // Dumping a JSON string adds the quotes and escapes. The indent of -1 keeps it on one
        // line, and `false` leaves non-ASCII characters as they are.
        return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    // Writes `count` elements one to a line; `element(i)` must return finished JSON text. The
    // fixed indents fit the lists of results and errors alike, as both sit at the same depth. An
    // empty list stays "[]" on one line.
    template <typename Element>
    void writeList(std::size_t count, const Element& element)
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

    void writeIds(const std::vector<NodeIndex>& artifacts)
    {
        writeList(artifacts.size(), [&](std::size_t i) {
            const std::string* id = graph_.getNodeId(artifacts[i]);
            // The bare null is not quoted, which keeps an artifact without an id apart from one
            // whose id is the text "null".
            return id != nullptr ? string(*id) : std::string("null");
        });
    }

    std::size_t results_ = 0;
};

class CsvWriter : public ReportWriter {
public:
    CsvWriter(std::ostream& out, const ModelGraph& graph) : ReportWriter(out, graph)
    {
        // Written on construction, so the header is there even when no result follows.
        out_ << "metric,value,artifacts\n";
    }

    void addResult(const std::string& metric, const ResultValue& value,
                   const std::vector<NodeIndex>& artifacts) override
    {
        out_ << csvField(metric) << "," << csvField(valueText(value)) << "," << csvField(idsText(artifacts, " "))
             << "\n";
    }

    // The rows are already out, and errors have no column here; they stay held for writeErrors().
    void finish() override { }
};

} // namespace

// Only references are kept, so the stream and the graph must outlive the writer.
ReportWriter::ReportWriter(std::ostream& out, const ModelGraph& graph) : out_(out), graph_(graph)
{
}

void ReportWriter::addError(const std::string& metric, const std::vector<NodeIndex>& artifacts,
                            const std::string& message)
{
    errors_.push_back(ErrorRow {metric, artifacts, message});
}

void ReportWriter::writeErrors(std::ostream& out) const
{
    for (const ErrorRow& row : errors_) {
        out << row.metric << " [" << idsText(row.artifacts, ", ") << "]: " << row.message << "\n";
    }
}

std::string ReportWriter::idsText(const std::vector<NodeIndex>& artifacts, const char* separator) const
{
    std::string text;
    for (std::size_t i = 0; i < artifacts.size(); ++i) {
        const std::string* id = graph_.getNodeId(artifacts[i]);
        // The position decides on the separator, not whether `text` is empty, so an empty first id
        // is still followed by one.
        text += i == 0 ? "" : separator;
        text += id != nullptr ? *id : "null";
    }
    return text;
}

std::unique_ptr<ReportWriter> makeReportWriter(const std::string& format, std::ostream& out, const ModelGraph& graph)
{
    if (format == "table") {
        return std::make_unique<TableWriter>(out, graph);
    }
    if (format == "json") {
        return std::make_unique<JsonWriter>(out, graph);
    }
    if (format == "csv") {
        return std::make_unique<CsvWriter>(out, graph);
    }
    throw std::invalid_argument("unknown output format \"" + format + "\"");
}

// Each node has one slot in both vectors, indexed by its NodeIndex and `none` until a row sets it.
HierarchyLayers::HierarchyLayers(const ModelGraph& graph)
    : depth_(graph.getNodeCount(), none), breadth_(graph.getNodeCount(), none)
{
}

bool HierarchyLayers::isHierarchyMetric(const std::string& metric)
{
    return metric == depthID || metric == breadthID;
}

void HierarchyLayers::addResult(const std::string& metric, const ResultValue& value,
                                const std::vector<NodeIndex>& artifacts)
{
    const auto* count = std::get_if<std::uint64_t>(&value);
    // Only a single count with at least one artifact carries a layer; the code below relies on
    // artifacts[0] being there.
    if (count == nullptr || artifacts.empty()) {
        return;
    }
    // Keeps the largest layer seen. `none` is the largest 64-bit value, so it needs its own test:
    // no layer would ever compare greater than it.
    const auto deepen = [this](NodeIndex node, std::uint64_t layer) {
        if (node < depth_.size() && (depth_[node] == none || depth_[node] < layer)) {
            depth_[node] = layer;
        }
    };
    if (metric == depthID) {
        // [deepest, root, ..., parent of the deepest]
        for (std::size_t i = 1; i < artifacts.size(); ++i) {
            // From index 1 on, the position in the row is the layer. For [C, A, B], A gets 1 and B
            // gets 2, and C, named first, gets the row's size, 3.
            deepen(artifacts[i], i);
        }
        deepen(artifacts[0], artifacts.size());
    } else if (metric == breadthID && artifacts[0] < breadth_.size()) {
        // Unlike depth, a later row for the same node replaces the earlier breadth.
        breadth_[artifacts[0]] = *count;
    }
}

void HierarchyLayers::addError(const std::string& /*metric*/, const std::vector<NodeIndex>& /*artifacts*/,
                               const std::string& /*message*/)
{
}

void writeDot(std::ostream& out, const ModelGraph& graph, const HierarchyLayers& layers)
{
    const auto number
        = [](std::uint64_t n) { return n == HierarchyLayers::none ? std::string("-") : std::to_string(n); };

    out << "digraph hierarchy {\n  rankdir=TB;\n  node [shape=box, fontname=\"Helvetica\"];\n";
    // The ids already drawn, shared by the artifact and item passes so that each id gets one node
    // statement.
    std::set<std::string> written;
    for (const alm::Artifact& a : graph.getQuery().getArtifacts()) {
        const NodeIndex node = graph.findNode(a);
        // Relies on every artifact of the query having a node with an id in `graph`, as the
        // pointer is used without a test.
        const std::string& id = *graph.getNodeId(node);
        if (!written.insert(id).second) {
            continue;
        }
        // The label has three lines, such as "A", "Type address" and "depth 2, breadth -", where
        // the dash stands for a number no row gave.
        std::string label = id + "\n" + a->getType();
        if (!a->getAddress().empty()) {
            label += " " + fl::i18n::ustring_to_utf8(a->getAddress());
        }
        const std::uint64_t depth = layers.getDepth(node);
        const std::uint64_t breadth = layers.getBreadth(node);
        label += "\ndepth " + number(depth) + ", breadth " + number(breadth);
        // Dashed marks an artifact for which neither metric gave a number.
        out << "  " << dotString(id) << " [label=" << dotString(label)
            << (breadth == HierarchyLayers::none && depth == HierarchyLayers::none ? ", style=dashed" : "") << "];\n";
    }
    const auto itemNode = [&](const alm::Item& item) {
        const std::string* id = graph.findId(item);
        // The insertion has to come last: an id that fails an earlier test must not be marked as
        // written.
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
        // An edge needs both ends named, so a relationship with an end that has no id is left out.
        if (source == nullptr || destination == nullptr) {
            continue;
        }
        std::vector<std::string> attributes;
        // Kind 1 is drawn without a label. A disconnected relationship of kind 2 ends up with
        // [label="kind 2", style=dotted].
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
