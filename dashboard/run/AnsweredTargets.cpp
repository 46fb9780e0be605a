/*
 * Marks the artifacts that have a recorded answer, then looks each candidate up by its index.
 */
#include "dashboard/run/AnsweredTargets.hpp"

namespace qddash {

std::vector<bool> answeredTargets(const ModelGraph& graph, const std::string& function,
                                  const std::vector<NodeIndex>& candidates, bool named)
{
    const auto* answers = graph.findAnswers(function);
    // The answered artifacts marked once, so that each candidate is one look.
    std::vector<bool> answeredArtifact(answers != nullptr ? graph.getArtifacts().size() : 0);
    if (answers != nullptr) {
        for (const auto& answer : *answers) {
            if (answer.first < answeredArtifact.size()) {
                answeredArtifact[answer.first] = true;
            }
        }
    }
    std::vector<bool> chosen(candidates.size());
    bool any = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const NodeIndex node = candidates[i];
        // The range check also turns down items and noNode, and every candidate where the function
        // has no answers, as the marks are then empty.
        chosen[i] = node < answeredArtifact.size() && answeredArtifact[node];
        any = any || chosen[i];
    }
    // With three candidates and no answer among them, a named wrapper gets all three, an unnamed
    // one none.
    if (!any && named) {
        chosen.assign(candidates.size(), true);
    }
    return chosen;
}

} // namespace qddash
