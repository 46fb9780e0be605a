/*
 * Compares each result with the limits of its metric and collects the violations. Rows arrive
 * through addResult(), directly or replayed by takeRows(); each is paired with its baseline row if
 * there is a baseline, then tested against the maximum and, only if that holds, against the
 * allowed increase. A result therefore gives at most one violation.
 */
#include "dashboard/limits/LimitCheck.hpp"

#include "dashboard/sink/RowBuffer.hpp"

#include <algorithm>

namespace qddash {

LimitCheck::LimitCheck(const Limits& limits, const ModelGraph* graph, Baseline* baseline)
    : limits_(limits), graph_(graph), baseline_(baseline)
{
}

void LimitCheck::addResult(const std::string& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                           const std::vector<NodeIndex>& forArtifacts)
{
    const std::optional<std::uint64_t> max = limits_.find(metric);
    const std::optional<std::uint64_t> increase = limits_.findIncrease(metric);
    if (!max && !increase) {
        return;
    }
    // Every row of a limited metric takes its partner, so that rows alike
    // pair in order.
    std::optional<ResultValue> before;
    // The graph is dereferenced here, so a baseline must come with one.
    if (baseline_ != nullptr) {
        before = baseline_->pair(metric, nodeIds(artifacts, *graph_), nodeIds(forArtifacts, *graph_));
    }
    Violation v;
    v.metric = metric;
    v.value = value;
    v.baseline = before;
    if (max && isAbove(value, *max)) {
        v.limit = *max;
        if (baseline_ != nullptr) {
            // With a maximum of 10 and a value of 12, a baseline of 8 or none gives Fresh, 11
            // gives Worse, and 12 or more gives Kept.
            v.violationClass = !before || !isAbove(*before, *max) ? ViolationClass::Fresh
                : peakOf(value) > peakOf(*before)                 ? ViolationClass::Worse
                                                                  : ViolationClass::Kept;
        }
    } else if (increase && before) {
        // With a baseline of 100 and an increase of 5, 105 passes and 106 is a violation whose
        // limit is 105. The sum is capped at UINT64_MAX instead of wrapping round to a small
        // limit. A row without a partner has nothing to rise from and never gets here.
        const std::uint64_t was = peakOf(*before);
        const std::uint64_t highest = was > UINT64_MAX - *increase ? UINT64_MAX : was + *increase;
        if (peakOf(value) <= highest) {
            return;
        }
        v.limit = highest;
        v.rule = LimitRule::Increase;
        v.violationClass = ViolationClass::Worse;
    } else {
        return;
    }
    v.artifacts = artifacts;
    v.forArtifacts = forArtifacts;
    violations_.push_back(std::move(v));
}

bool LimitCheck::isAbove(const ResultValue& value, std::uint64_t limit)
{
    return peakOf(value) > limit;
}

std::uint64_t LimitCheck::peakOf(const ResultValue& value)
{
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        return *count;
    }
    const auto& list = std::get<std::vector<std::uint64_t>>(value);
    // An empty list counts as 0, since max_element() would return the end iterator, which must not
    // be dereferenced.
    return list.empty() ? 0 : *std::max_element(list.begin(), list.end());
}

std::size_t LimitCheck::getFailingCount() const
{
    return static_cast<std::size_t>(std::count_if(violations_.begin(), violations_.end(),
                                                  [](const Violation& v) { return isFailing(v.violationClass); }));
}

void LimitCheck::takeRows(const RowBuffer& rows)
{
    // Without limits there is nothing to look at in a run's rows.
    if (!limits_.empty()) {
        rows.replay(*this);
    }
}

// An error carries no value to compare, so it adds no violation.
void LimitCheck::addError(const std::string& /*metric*/, const std::vector<NodeIndex>& /*forArtifacts*/,
                          const std::string& /*message*/)
{
}

} // namespace qddash
