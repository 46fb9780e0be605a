/*
 * Gathers the result and error rows of one run while they come and writes nothing of them until
 * finish(), which turns them into two JSON objects in a page document: a summary, then the detail.
 * Each row is counted into the totals of its metric and stored under a running row number, by
 * which violations, worst results and the detail refer to it. Whether gate_ is set decides the
 * path: without it addResult() compares values with their limits itself, with it setViolations()
 * supplies the rows above their limit. Limits and baseline therefore come first, then the rows,
 * then the violations and finish().
 */
#include "dashboard/page/RunPage.hpp"

#include "dashboard/page/PageDocument.hpp"
#include "dashboard/page/PageJson.hpp"
#include "dashboard/page/PageNumbers.hpp"
#include "dashboard/rows/ResultPeak.hpp"
#include "host/foundation/i18n/ustring.hpp"

#include <stdexcept>
#include <unordered_map>

namespace qddash {
namespace {

// Layers are written plus 1, so these fit.
constexpr std::uint64_t largestNumber = UINT32_MAX - 1;

// Layer 0 becomes 1 and layer 4 becomes 5, which leaves 0 for a node without a layer. A layer
// above largestNumber is also written as 0, since adding 1 would no longer fit 32 bits: UINT32_MAX
// - 1 is the last that does.
std::uint32_t layerNumber(std::uint64_t layer)
{
    return layer == HierarchyLayers::none || layer > largestNumber ? 0 : static_cast<std::uint32_t>(layer + 1);
}

// The artifact a violation is about, as the cards name a result's.
NodeIndex subjectNode(const Violation& v)
{
    // The same choice of subject as WorstResults::add() makes, so a violation and a worst result
    // of one row name the same artifact. A row with neither list has no subject and gives noNode.
    const NodeIndex* subject = subjectArtifact(v.artifacts, v.forArtifacts);
    return subject != nullptr ? *subject : noNode;
}

} // namespace

// The layers are held by reference and read only when finish() writes the page, so they must live
// until then.
RunPage::RunPage(std::ostream& out, const ModelGraph& graph, const HierarchyLayers& layers, std::string title)
    : ReportWriter(out, graph), layers_(layers), title_(std::move(title))
{
}

void RunPage::addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                        const std::vector<NodeIndex>& forArtifacts)
{
    // Must come before the reference below is taken: a new metric is appended to metrics_, which
    // may move its elements.
    const std::uint32_t m = metricIndex(metric);
    MetricRows& rows = metrics_[m];
    // The count before this row is stored is the row's own number, counted from 0; rows_.add() at
    // the end must stay the only place that raises it.
    const std::size_t row = rows_.getCount();
    ++rows.results;
    // In a gated run the violations are not decided here. Rows of metrics with a limit or a
    // limited increase are only remembered, and setViolations() later fills over_ and the
    // violation counts from them.
    if (gate_) {
        if (rows.limit || rows.increaseLimited) {
            gate_->limitedRows.emplace_back(rowHash(m, value, artifacts, forArtifacts),
                                            static_cast<std::uint32_t>(row));
        }
    } else if (rows.limit && isAbove(value, *rows.limit)) {
        // Rows come in rising order, so over_ stays sorted by row number.
        ++rows.violations;
        over_.push_back(static_cast<std::uint32_t>(row));
    }
    // Only single counts enter the distribution. A list value is counted apart, yet it can still
    // be among the worst results, which rank by peak.
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        rows.values.add(*count);
    } else {
        ++rows.lists;
    }
    rows.worst.add(row, value, artifacts, forArtifacts);
    rows_.add(m, value, artifacts, forArtifacts);
}

void RunPage::addError(const MetricHandle& metric, const std::vector<NodeIndex>& forArtifacts,
                       const std::string& message)
{
    ReportWriter::addError(metric, forArtifacts, message);
    // Besides counting, this registers the metric when an error is its first row. writeResults()
    // looks up the index of each error by id and would throw for a metric that was not registered.
    ++metrics_[metricIndex(metric)].errors;
}

void RunPage::setBaseline(const RunRecord& baseline)
{
    // From here on gate_ is set, which is what the other methods test to treat the run as gated.
    // Rows added earlier would be missing from limitedRows and could not be matched with their
    // violations.
    gate_.emplace();
    gate_->baseline = baseline;
}

// Each violation is the next limited row with its hash. A row before it
// with the same hash (what a 64-bit hash of different rows almost never
// has) would take its place on the page, not change the gate.
void RunPage::setViolations(const std::vector<Violation>& violations)
{
    const std::vector<std::pair<std::uint64_t, std::uint32_t>>& rows = gate_->limitedRows;
    // One cursor runs through the rows and only moves forward, so matching is a single pass. With
    // row hashes A, B, C and violations B, C, it skips A, takes B, then C. Violations C, B would
    // run past the end at B and throw.
    std::size_t next = 0;
    for (const Violation& v : violations) {
        // Looked up rather than registered, so that a violation of an unknown metric is reported
        // below and does not add an empty metric to the page.
        const auto known = metricIndex_.find(v.metric);
        const std::uint32_t m = known != metricIndex_.end() ? known->second : UINT32_MAX;
        const std::uint64_t hash = rowHash(m, v.value, v.artifacts, v.forArtifacts);
        while (next < rows.size() && rows[next].first != hash) {
            ++next;
        }
        if (known == metricIndex_.end() || next == rows.size()) {
            throw std::logic_error("RunPage: a violation of " + v.metric + " is of no row of the run, in its order");
        }
        // Stepping past the matched row gives two violations with equal hashes a row each. The map
        // holds pointers into the caller's vector, not copies.
        gate_->violations.emplace(rows[next++].second, &v);
        ++metrics_[m].violations;
        ++metrics_[m].classes[static_cast<std::size_t>(v.violationClass)];
    }
    // The hashes serve only the matching above. The local name rows refers to this same list, so
    // it is empty from here on.
    gate_->limitedRows = {};
    // The map runs by row number, so over_ is ascending, as in a run without a gate, and in step
    // with the class list that writeResults() takes from the same map.
    for (const auto& entry : gate_->violations) {
        over_.push_back(entry.first);
    }
}

// FNV-1a over the numbers, each list led by its length.
std::uint64_t RunPage::rowHash(std::uint32_t metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                               const std::vector<NodeIndex>& forArtifacts)
{
    // The standard 64-bit FNV offset basis; the factor below is the FNV prime, and the unsigned
    // product wraps modulo 2^64 as the algorithm intends.
    std::uint64_t hash = 14695981039346656037ULL;
    const auto add = [&hash](std::uint64_t n) {
        // Bytes are taken by shifting, lowest first, so the result does not depend on the byte
        // order of the machine.
        for (int byte = 0; byte < 8; ++byte) {
            hash = (hash ^ ((n >> (8 * byte)) & 0xFFU)) * 1099511628211ULL;
        }
    };
    add(metric);
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        // A leading 0 marks a count, and a list leads with its size plus 1. So the count 5 feeds
        // 0, 5, the list {5} feeds 2, 5, and an empty list feeds 1.
        add(0);
        add(*count);
    } else {
        const auto& list = std::get<std::vector<std::uint64_t>>(value);
        add(list.size() + 1);
        for (const std::uint64_t c : list) {
            add(c);
        }
    }
    // The lengths keep the two lists apart: artifacts {1} with forArtifacts {2} feeds 1, 1, 1, 2,
    // while {1, 2} with an empty list feeds 2, 1, 2, 0.
    add(artifacts.size());
    for (const NodeIndex n : artifacts) {
        add(n);
    }
    add(forArtifacts.size());
    for (const NodeIndex n : forArtifacts) {
        add(n);
    }
    return hash;
}

void RunPage::finish()
{
    PageDocument document(out_);
    document.beginSummary();
    writeSummary();
    document.beginDetail();
    // The three writers below share one JSON object. The first two end with a comma and the last
    // does not, so their order cannot change without moving the commas.
    out_ << "{\n";
    writeResults();
    writeNodes();
    writeHierarchy();
    out_ << "}";
    document.end();
}

std::uint32_t RunPage::metricIndex(const MetricHandle& metric)
{
    // The slot doubles as the index into metrics_, which holds only while each new slot is the
    // next number and gets exactly one element appended here.
    const auto [slot, added] = slots_.slotOf(metric);
    if (added) {
        const std::string& id = metric.getID();
        metricIndex_.emplace(id, slot);
        // The limit is looked up once, when the metric is first seen. Limits set after that do not
        // reach it.
        metrics_.push_back(MetricRows {id, 0, 0, 0, {}, limits_ != nullptr ? limits_->find(id) : std::nullopt, 0, {}});
        metrics_.back().increaseLimited = limits_ != nullptr && limits_->findIncrease(id);
    }
    return slot;
}

void RunPage::writeSummary()
{
    // The violations total is the size of over_, so in a gated run it includes the kept ones,
    // which do not fail the gate.
    out_ << "{\"kind\":\"run\",\"title\":" << pageJsonString(title_)
         << ",\"artifacts\":" << graph_.getArtifacts().size() << ",\"results\":" << rows_.getCount()
         << ",\"errors\":" << errors_.size()
         << ",\"limited\":" << (limits_ != nullptr && !limits_->empty() ? "true" : "false")
         << ",\"violations\":" << over_.size() << ",\n\"metrics\":[";
    for (std::size_t i = 0; i < metrics_.size(); ++i) {
        const MetricRows& m = metrics_[i];
        out_ << (i == 0 ? "\n" : ",\n") << "{\"name\":" << pageJsonString(m.name) << ",\"results\":" << m.results
             << ",\"errors\":" << m.errors << ",\"lists\":" << m.lists << ",\"limit\":";
        // Null also stands for a metric that has only its increase limited.
        if (m.limit) {
            writePageCount(out_, *m.limit);
        } else {
            out_ << "null";
        }
        out_ << ",\"violations\":" << m.violations;
        // The classes are picked by name, so their order on the page, fresh, worse, kept, does not
        // hang on the numbering of the enum.
        if (gate_) {
            out_ << ",\"classes\":[" << m.classes[static_cast<std::size_t>(ViolationClass::Fresh)] << ','
                 << m.classes[static_cast<std::size_t>(ViolationClass::Worse)] << ','
                 << m.classes[static_cast<std::size_t>(ViolationClass::Kept)] << ']';
        }
        out_ << ",\"values\":";
        // Handing over the limit lets the distribution split a bar there, so that no bar mixes
        // values within the limit and above it.
        m.values.write(out_, m.limit);
        out_ << ",\"worst\":";
        writeWorst(m.worst);
        out_ << '}';
    }
    out_ << ']';
    writeGate();
    out_ << '}';
}

// The verdict, the baseline run, the count of each class and the failing
// violations, the first `failingShown` of them, each as [row, metric,
// class, value, limit, baseline value or null, then its subject as
// writeSubject() writes it].
void RunPage::writeGate()
{
    // Without a gate the summary gets no gate member at all.
    if (!gate_) {
        return;
    }
    constexpr std::size_t failingShown = 100;
    std::size_t counts[4] = {};
    for (const auto& entry : gate_->violations) {
        ++counts[static_cast<std::size_t>(entry.second->violationClass)];
    }
    // Whatever is not kept fails. Of 5 violations with 2 fresh, 1 worse and 2 kept, 3 are failing
    // and the gate has not passed; with only kept ones it has.
    const std::size_t failing = gate_->violations.size() - counts[static_cast<std::size_t>(ViolationClass::Kept)];
    const RunRecord& baseline = gate_->baseline;
    out_ << ",\n\"gate\":{\"passed\":" << (failing == 0 ? "true" : "false") << ",\"baseline\":{\"run\":" << baseline.id
         << ",\"label\":" << pageJsonString(baseline.info.label) << ",\"time\":" << pageJsonString(baseline.info.time)
         << "},\"new\":" << counts[static_cast<std::size_t>(ViolationClass::Fresh)]
         << ",\"worse\":" << counts[static_cast<std::size_t>(ViolationClass::Worse)]
         << ",\"kept\":" << counts[static_cast<std::size_t>(ViolationClass::Kept)] << ",\"failing\":" << failing
         << ",\"failingList\":[";
    std::size_t shown = 0;
    for (const auto& [row, v] : gate_->violations) {
        // The list stops at failingShown, while the failing count written above is the full one.
        // The map is in row order, so the entries shown are those with the lowest row numbers, not
        // the worst.
        if (!isFailing(v->violationClass) || shown == failingShown) {
            continue;
        }
        // The lookup by id finds each metric, since setViolations() accepts no violation whose
        // metric is unregistered.
        out_ << (shown++ == 0 ? "\n[" : ",\n[") << row << ',' << metricIndex_.at(v->metric) << ','
             << pageJsonString(std::string(classText(v->violationClass))) << ',';
        writePageValue(out_, v->value);
        out_ << ',';
        writePageCount(out_, v->limit);
        out_ << ',';
        if (v->baseline) {
            writePageValue(out_, *v->baseline);
        } else {
            out_ << "null";
        }
        out_ << ',';
        writeSubject(subjectNode(*v));
        out_ << ']';
    }
    // Each fixed one as [metric, artifacts, for, baseline value, limit],
    // named by the baseline's ids: its subject may be gone from the model.
    const auto writeIds = [this](const IdList& ids) {
        out_ << '[';
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // An artifact without an id becomes null, which stays distinct from an id that is an
            // empty text.
            out_ << (i == 0 ? "" : ",") << (ids[i] ? pageJsonString(*ids[i]) : "null");
        }
        out_ << ']';
    };
    out_ << "],\"fixed\":[";
    // Unlike the failing ones, the fixed violations are written in full.
    for (std::size_t i = 0; i < gate_->fixed.size(); ++i) {
        const BaselineViolation& f = gate_->fixed[i];
        out_ << (i == 0 ? "\n[" : ",\n[") << pageJsonString(f.metric) << ',';
        writeIds(f.artifacts);
        out_ << ',';
        writeIds(f.forIds);
        out_ << ',';
        writePageValue(out_, f.baseline);
        out_ << ',';
        writePageCount(out_, f.limit);
        out_ << ']';
    }
    out_ << "]}";
}

// [row, value, then the subject as writeSubject() writes it] of each, the
// worst first; of a gated run then the class of a violation.
void RunPage::writeWorst(const WorstResults& worst)
{
    out_ << '[';
    bool first = true;
    for (const WorstResults::Entry& e : worst.getEntries()) {
        out_ << (first ? "[" : ",[") << e.row << ',';
        first = false;
        writePageValue(out_, e.value);
        out_ << ',';
        writeSubject(e.node);
        // In a gated run each entry gets this extra column, null for a row that is no violation,
        // so all entries of a page have the same length.
        if (gate_) {
            const auto at = gate_->violations.find(static_cast<std::uint32_t>(e.row));
            out_ << ','
                 << (at == gate_->violations.end()
                         ? std::string("null")
                         : pageJsonString(std::string(classText(at->second->violationClass))));
        }
        out_ << ']';
    }
    out_ << ']';
}

// node, id, address; all null for the empty artifact, the address for an
// item.
void RunPage::writeSubject(NodeIndex node)
{
    // Three nulls, not one, keep the columns after the subject in place.
    if (node == noNode) {
        out_ << "null,null,null";
        return;
    }
    const std::vector<alm::Artifact>& artifacts = graph_.getArtifacts();
    out_ << node << ',' << pageJsonString(*graph_.getNodeId(node)) << ',';
    // Node indices run through the artifacts first. A higher index is an item, which has an id but
    // no address.
    if (node < artifacts.size()) {
        out_ << pageJsonString(fl::i18n::ustring_to_utf8(artifacts[node]->getAddress()));
    } else {
        out_ << "null";
    }
}

void RunPage::writeResults()
{
    // No comma is written between this and the next member, so the rows have to end with their own
    // separator.
    rows_.write(out_);
    out_ << "\"over\":";
    writePageNumbers(out_, over_);
    if (gate_) {
        // The class of each of those (ViolationClass).
        std::vector<std::uint32_t> classes;
        classes.reserve(over_.size());
        // Walks the violations in row order, the order in which over_ was filled from them, so
        // position i here is the class of the row at position i there.
        for (const auto& entry : gate_->violations) {
            classes.push_back(static_cast<std::uint32_t>(entry.second->violationClass));
        }
        out_ << ",\n\"classes\":";
        writePageNumbers(out_, classes);
    }
    out_ << ",\n\"errors\":[";
    for (std::size_t i = 0; i < errors_.size(); ++i) {
        const ErrorRow& row = errors_[i];
        out_ << (i == 0 ? "\n[" : ",\n[") << metricIndex_.at(row.metric) << ',';
        writeNodeList(row.forArtifacts);
        out_ << ',' << pageJsonString(row.message) << ']';
    }
    out_ << "],\n";
}

void RunPage::writeNodes()
{
    const std::vector<alm::Artifact>& artifacts = graph_.getArtifacts();
    // Ids cover all nodes, items included, while addresses and types cover only the artifacts,
    // which have the lower indices.
    writePageTexts(out_, "id", graph_.getNodeCount(),
                   [this](std::size_t node) { return *graph_.getNodeId(static_cast<NodeIndex>(node)); });
    writePageTexts(out_, "address", artifacts.size(),
                   [&artifacts](std::size_t i) { return fl::i18n::ustring_to_utf8(artifacts[i]->getAddress()); });

    // Types by their index in the list of distinct ones.
    std::unordered_map<std::string, std::uint32_t> typeIndex;
    std::vector<const std::string*> typeNames;
    std::vector<std::uint32_t> types;
    types.reserve(artifacts.size());
    for (const alm::Artifact& a : artifacts) {
        // The current number of names is offered as the index and kept only if the type is new.
        // Types A, B, A give the indices 0, 1, 0 and the names A, B.
        const auto [at, added] = typeIndex.emplace(a->getType(), static_cast<std::uint32_t>(typeNames.size()));
        if (added) {
            // Pointers to the keys of an unordered_map stay valid when it grows, so the names need
            // no second copy.
            typeNames.push_back(&at->first);
        }
        types.push_back(at->second);
    }
    out_ << "\"types\":";
    writePageNumbers(out_, types);
    out_ << ",\n\"typeNames\":[";
    for (std::size_t i = 0; i < typeNames.size(); ++i) {
        out_ << (i == 0 ? "" : ",") << pageJsonString(*typeNames[i]);
    }

    // Code and scripts, each distinct text once: node, text index.
    std::unordered_map<std::u16string, std::uint32_t> textIndex;
    std::vector<const std::u16string*> texts;
    std::vector<std::uint32_t> code;
    for (const std::size_t i : graph_.getCodeArtifacts()) {
        const std::optional<std::u16string>& own = artifacts[i]->getCode();
        // The artifact's own code wins, even when it is an empty text; the script is looked up
        // only when there is none. With neither, the artifact is left out of the list.
        const std::u16string* text = own ? &*own : graph_.findScript(graph_.getScriptKey(i));
        if (text != nullptr) {
            const auto [at, added] = textIndex.emplace(*text, static_cast<std::uint32_t>(texts.size()));
            if (added) {
                texts.push_back(&at->first);
            }
            // A flat list of pairs: artifacts 3 and 8 sharing the first text give 3, 0, 8, 0.
            code.push_back(static_cast<std::uint32_t>(i));
            code.push_back(at->second);
        }
    }
    out_ << "],\n\"code\":";
    writePageNumbers(out_, code);
    out_ << ",\n\"texts\":[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out_ << (i == 0 ? "" : ",\n") << pageJsonString(fl::i18n::ustring_to_utf8(*texts[i]));
    }

    std::vector<std::uint32_t> depth;
    std::vector<std::uint32_t> breadth;
    depth.reserve(graph_.getNodeCount());
    breadth.reserve(graph_.getNodeCount());
    // One number per node, so the position in each list is the node index.
    for (std::size_t node = 0; node < graph_.getNodeCount(); ++node) {
        depth.push_back(layerNumber(layers_.getDepth(static_cast<NodeIndex>(node))));
        breadth.push_back(layerNumber(layers_.getBreadth(static_cast<NodeIndex>(node))));
    }
    out_ << "],\n\"depth\":";
    writePageNumbers(out_, depth);
    out_ << ",\n\"breadth\":";
    writePageNumbers(out_, breadth);
    out_ << ",\n";
}

void RunPage::writeHierarchy()
{
    // Relationships as source, destination pairs; kinds other than 1 as
    // relationship, kind pairs; the unconnected ones by number.
    const alm::gdb::QueryResult& query = graph_.getQuery();
    std::vector<std::uint32_t> edges;
    std::vector<std::uint32_t> kinds;
    std::vector<std::uint32_t> loose;
    edges.reserve(2 * query.getRelationships().size());
    for (const alm::Relationship& r : query.getRelationships()) {
        const NodeIndex source = graph_.findNode(r->getSourceItem());
        const NodeIndex destination = graph_.findNode(r->getDestinationItem());
        // A relationship with an end that is not in the graph is dropped and takes no number.
        if (source == noNode || destination == noNode) {
            continue;
        }
        // Numbers count the pairs written, not the query's relationships. If the second of three
        // is dropped, the third gets number 1, and the kinds and loose lists refer to it by that.
        // It must be taken before the pair is appended.
        const auto number = static_cast<std::uint32_t>(edges.size() / 2);
        if (r->getKind() != 1) {
            kinds.push_back(number);
            kinds.push_back(r->getKind());
        }
        if (!r->getIsConnected()) {
            loose.push_back(number);
        }
        edges.push_back(source);
        edges.push_back(destination);
    }
    out_ << "\"edges\":";
    writePageNumbers(out_, edges);
    out_ << ",\n\"kinds\":";
    writePageNumbers(out_, kinds);
    out_ << ",\n\"loose\":";
    writePageNumbers(out_, loose);

    std::vector<NodeIndex> roots;
    for (const alm::Item& root : query.getRootItems()) {
        // A root that the graph does not know keeps its place and is written as null by
        // writeNodeList().
        roots.push_back(graph_.findNode(root));
    }
    out_ << ",\n\"roots\":";
    writeNodeList(roots);

    // References, marked as the picture marks them: the query's artifacts
    // that stand on chains without being a layer, so have neither number.
    std::vector<std::uint32_t> references;
    for (const alm::Artifact& a : query.getArtifacts()) {
        const NodeIndex node = graph_.findNode(a);
        if (layers_.getDepth(node) == HierarchyLayers::none && layers_.getBreadth(node) == HierarchyLayers::none) {
            references.push_back(node);
        }
    }
    out_ << ",\n\"references\":";
    writePageNumbers(out_, references);
    out_ << '\n';
}

void RunPage::writeNodeList(const std::vector<NodeIndex>& nodes)
{
    out_ << '[';
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        out_ << (i == 0 ? "" : ",");
        // Writes the missing node as null instead of its reserved index, so 4, noNode, 7 becomes
        // [4,null,7].
        if (nodes[i] == noNode) {
            out_ << "null";
        } else {
            out_ << nodes[i];
        }
    }
    out_ << ']';
}

} // namespace qddash
