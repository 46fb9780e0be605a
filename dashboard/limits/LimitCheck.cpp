/*
 * Judges a run's rows against each metric's maximum and, given a baseline, against the increase
 * allowed over the paired baseline row. Rows arrive through addResult(), directly or replayed by
 * takeRows(), and are paired before judge() sees them. A chain that finds no partner at once waits
 * for finish(), which pairs the leftover chains together, puts their violations in row order and
 * collects what was fixed. Results are therefore complete only after finish().
 */
#include "dashboard/limits/LimitCheck.hpp"

#include "dashboard/rows/ResultPeak.hpp"
#include "dashboard/sink/RowBuffer.hpp"

#include <algorithm>

namespace qddash {

LimitCheck::LimitCheck(const Limits& limits, const ModelGraph* graph, Baseline* baseline)
    : limits_(limits), graph_(graph), baseline_(baseline)
{
}

void LimitCheck::addResult(const MetricHandle& metric, const ResultValue& value,
                           const std::vector<NodeIndex>& artifacts, const std::vector<NodeIndex>& forArtifacts)
{
    if (!limitsOf(metric).limited) {
        return;
    }
    // Every row of a limited metric takes its partner, so that rows alike
    // pair in order.
    std::optional<Baseline::Row> before;
    if (baseline_ != nullptr) {
        RowSubject subject = subjectOf(metric.getID(), artifacts, forArtifacts, *graph_);
        before = baseline_->pair(subject);
        if (!before && subject.isChain) {
            // The number of violations so far records where this row came, so that finish() can
            // insert its violation there.
            waiting_.push_back(
                Waiting {violations_.size(), metric.getID(), value, artifacts, forArtifacts, std::move(subject.key)});
            return;
        }
    }
    std::optional<Violation> v = judge(metric.getID(), value, before);
    if (v) {
        v->artifacts = artifacts;
        v->forArtifacts = forArtifacts;
        violations_.push_back(std::move(*v));
    }
}

// Gives at most one violation, the maximum being tested before the increase. Take a maximum of 100
// and a baseline row with peak 120 recorded as violated: a peak of 130 is worse, 110 is kept, and
// 90 marks the baseline row fixed. Had that row not been recorded as violated, or were there no
// partner, 110 would be fresh.
std::optional<Violation> LimitCheck::judge(const std::string& metric, const ResultValue& value,
                                           const std::optional<Baseline::Row>& before)
{
    const std::optional<std::uint64_t> max = limits_.find(metric);
    const std::optional<std::uint64_t> increase = limits_.findIncrease(metric);
    Violation v;
    v.metric = metric;
    v.value = value;
    if (before) {
        v.baseline = before->value;
    }
    if (max && isAbove(value, *max)) {
        v.limit = *max;
        if (baseline_ != nullptr) {
            v.violationClass = !before || !before->violated ? ViolationClass::Fresh
                : peakOf(value) > peakOf(before->value)     ? ViolationClass::Worse
                                                            : ViolationClass::Kept;
        }
        return v;
    }
    // A partner exists only when there is a baseline, so the pointer needs no test here. A row
    // that ends an old violation can still break the increase rule below.
    if (before && before->violated) {
        baseline_->markFixed(*before);
    }
    if (increase && before) {
        const std::uint64_t was = peakOf(before->value);
        // The sum stops at UINT64_MAX instead of wrapping round to a small limit that ordinary
        // values would exceed. With a former peak of 95 and an increase of 10 the limit is 105:
        // 105 passes, 106 does not.
        const std::uint64_t highest = was > UINT64_MAX - *increase ? UINT64_MAX : was + *increase;
        if (peakOf(value) > highest) {
            v.limit = highest;
            v.rule = LimitRule::Increase;
            v.violationClass = ViolationClass::Worse;
            return v;
        }
    }
    return std::nullopt;
}

void LimitCheck::finish()
{
    if (baseline_ == nullptr) {
        return;
    }
    std::vector<std::string> chains;
    chains.reserve(waiting_.size());
    for (const Waiting& w : waiting_) {
        chains.push_back(w.chain);
    }
    const std::vector<std::optional<Baseline::Row>> partners = baseline_->pairChains(chains);
    // Each judged chain's violation goes where its row came.
    std::vector<Violation> merged;
    merged.reserve(violations_.size() + waiting_.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        Waiting& w = waiting_[i];
        // First moves over the violations found before this chain arrived. With violations A and B
        // and a chain waiting at position 1, the result is A, the chain's violation, B; chains at
        // the same position keep their order.
        for (; next < w.position; ++next) {
            merged.push_back(std::move(violations_[next]));
        }
        std::optional<Violation> v = judge(w.metric, w.value, partners[i]);
        if (v) {
            v->artifacts = std::move(w.artifacts);
            v->forArtifacts = std::move(w.forArtifacts);
            merged.push_back(std::move(*v));
        }
    }
    for (; next < violations_.size(); ++next) {
        merged.push_back(std::move(violations_[next]));
    }
    violations_ = std::move(merged);
    waiting_.clear();
    // Has to follow the loop, since judging the waiting chains may mark further baseline rows as
    // fixed.
    fixed_ = baseline_->takeFixed();
}

const LimitCheck::MetricLimits& LimitCheck::limitsOf(const MetricHandle& metric)
{
    if (metric.getNumber() >= metricLimits_.size()) {
        metricLimits_.resize(metric.getNumber() + 1);
    }
    // Entries are filled on a metric's first row and looked up by its number afterwards. The
    // returned reference holds only until a later call resizes the vector.
    MetricLimits& limits = metricLimits_[metric.getNumber()];
    if (!limits.known) {
        const std::string& id = metric.getID();
        limits = MetricLimits {true, limits_.find(id) || limits_.findIncrease(id)};
    }
    return limits;
}

std::size_t LimitCheck::getFailingCount() const
{
    // Chains still waiting are not counted until finish() has judged them.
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

// An error brings no value to compare, so it is neither paired nor judged.
void LimitCheck::addError(const MetricHandle& /*metric*/, const std::vector<NodeIndex>& /*forArtifacts*/,
                          const std::string& /*message*/)
{
}

} // namespace qddash
