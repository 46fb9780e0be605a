/*
 * Builds the key by which rows of different runs are paired, from the metric name and the uuids of
 * the subject. Both subjectOf() overloads share subjectWith() and differ only in how they find a
 * uuid: by node in a model graph, or by id in a stored run.
 */
#include "dashboard/pairing/RowSubject.hpp"

#include "dashboard/catalog/MetricCatalog.hpp"

namespace qddash {

namespace {

// Each uuid in 17 bytes, a leading 0 for none, so that a chain's key begins
// with the key of every chain it extends.
void appendUuid(std::string& key, const std::optional<alm::Uuid>& uuid)
{
    // The marker keeps a missing uuid, 17 zero bytes, distinct from a real uuid, which starts with
    // 1.
    key += uuid ? '\1' : '\0';
    if (uuid) {
        key.append(reinterpret_cast<const char*>(uuid->bytes().data()), uuid->bytes().size());
    } else {
        key.append(alm::Uuid::Bytes {}.size(), '\0');
    }
}

template <typename Id, typename UuidOf>
RowSubject subjectWith(std::string_view metric, const std::vector<Id>& artifacts, const std::vector<Id>& forIds,
                       const UuidOf& uuid)
{
    RowSubject subject;
    // The length in front marks where the name ends and the uuid bytes begin, as in 3:abc.
    subject.key = std::to_string(metric.size()) + ':';
    subject.key += metric;
    // A depth row carries its leaf, then the chain from the root down.
    if (metric == metricid::layerDepth && !artifacts.empty()) {
        subject.isChain = true;
        // Artifacts leaf, root, middle give the key order root, middle, leaf. The leaf goes last
        // so that the key of root, middle is a prefix of it.
        for (std::size_t i = 1; i < artifacts.size(); ++i) {
            appendUuid(subject.key, uuid(artifacts[i]));
        }
        appendUuid(subject.key, uuid(artifacts.front()));
        return subject;
    }
    // A row without any artifact keeps the metric alone as its key.
    if (const Id* artifact = subjectArtifact(artifacts, forIds)) {
        appendUuid(subject.key, uuid(*artifact));
    }
    return subject;
}

} // namespace

std::optional<alm::Uuid> uuidOf(NodeIndex node, const ModelGraph& graph)
{
    const std::vector<alm::Artifact>& all = graph.getArtifacts();
    // Covers items, whose indices follow the artifacts, and noNode, the largest index.
    if (node >= all.size()) {
        return std::nullopt;
    }
    return all[node]->getUUID();
}

std::optional<alm::Uuid> uuidOf(const std::optional<std::string>& id, const GivenUuids& given)
{
    if (!id) {
        return std::nullopt;
    }
    const auto found = given.find(*id);
    // A uuid given by the model takes precedence; otherwise it is derived from the id, so equal
    // ids give equal uuids.
    return found != given.end() ? found->second : alm::Uuid::fromName(*id);
}

RowSubject subjectOf(std::string_view metric, const std::vector<NodeIndex>& artifacts,
                     const std::vector<NodeIndex>& forArtifacts, const ModelGraph& graph)
{
    return subjectWith(metric, artifacts, forArtifacts, [&graph](NodeIndex node) { return uuidOf(node, graph); });
}

RowSubject subjectOf(std::string_view metric, const IdList& artifacts, const IdList& forIds, const GivenUuids& given)
{
    return subjectWith(metric, artifacts, forIds,
                       [&given](const std::optional<std::string>& id) { return uuidOf(id, given); });
}

} // namespace qddash
