/*
 * Finds a violation's place in stages, any of which may be the last: the model file alone where
 * there is no subject, the id too where the subject is a node, and the address and enclosing file
 * where that node is an artifact.
 */
#include "dashboard/review/ViolationPlace.hpp"

#include "dashboard/catalog/ArtifactTypes.hpp"
#include "dashboard/pairing/RowSubject.hpp"
#include "host/foundation/i18n/ustring.hpp"

namespace qddash {

ViolationPlace placeOf(const Violation& violation, const ModelGraph& graph, const std::string& modelPath)
{
    const NodeIndex* subject = subjectArtifact(violation.artifacts, violation.forArtifacts);
    ViolationPlace place {modelPath, "", std::nullopt, subject != nullptr ? *subject : noNode, false};
    const NodeIndex node = place.node;
    if (node == noNode) {
        return place;
    }
    place.id = *graph.getNodeId(node);
    const std::vector<alm::Artifact>& artifacts = graph.getArtifacts();
    // Items are numbered after all artifacts: an index past the list has an id, but no address and
    // no parent to follow.
    if (node >= artifacts.size()) {
        return place;
    }
    const alm::Artifact& artifact = artifacts[node];
    place.address = fl::i18n::ustring_to_utf8(artifact->getAddress());
    // A parent chain is no longer than the artifacts, even one that loops.
    alm::Artifact parent = artifact->getParentArtifact();
    // The search starts at the parent, so a subject that is itself a file does not count as its
    // own holder.
    for (std::size_t steps = 0; !parent.isEmpty() && steps < artifacts.size(); ++steps) {
        if (artifacttype::isFile(parent->getType())) {
            place.path = fl::i18n::ustring_to_utf8(parent->getAddress());
            place.inFileArtifact = true;
            break;
        }
        parent = parent->getParentArtifact();
    }
    return place;
}

} // namespace qddash
