/*
 * Resolves the name a person gives to one run by trying it as a position from the end, then as a
 * number, then as a label. The first form that fits decides, and a failure within it ends in
 * unknownRun() without trying the next. The reference returned points into the caller's vector and
 * lasts no longer than its elements.
 */
#include "dashboard/store/RunName.hpp"

#include "dashboard/status/DashboardError.hpp"
#include "dashboard/text/EscapedText.hpp"
#include "dashboard/text/NearestName.hpp"

#include <algorithm>
#include <set>

namespace qddash {

namespace {

// `text` as a count of decimal digits that fits 63 bits, or none.
std::optional<std::int64_t> numberOf(const std::string& text)
{
    // Eighteen digits stay below 2^63 (about 9.2 * 10^18), so stoll() cannot overflow. Longer
    // digit strings, signs and spaces give none, and findRun() then takes the text for a label.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoll(text);
}

std::string quoted(const std::string& text)
{
    return "\"" + escaped(text) + "\"";
}

[[noreturn]] void unknownRun(const std::vector<RunRecord>& runs, const std::string& name, const std::string& store,
                             const std::string& why)
{
    std::vector<std::string> labels;
    std::set<std::string> seen;
    // Walks from the newest run and keeps each label once, so the five labels listed below are the
    // most recently used.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        if (!run->info.label.empty() && seen.insert(run->info.label).second) {
            labels.push_back(run->info.label);
        }
    }
    std::string message = store + ": no run " + quoted(name) + " (" + why + "); ";
    // Has to come before front() and back(), which need at least one run.
    if (runs.empty()) {
        throw DashboardError(ErrorCategory::Store, message + "the store holds no runs");
    }
    message += "name a run by its number (" + std::to_string(runs.front().id) + " to " + std::to_string(runs.back().id)
        + "), last, last~N";
    if (!labels.empty()) {
        std::string list;
        for (std::size_t i = 0; i < labels.size() && i < 5; ++i) {
            list += (i == 0 ? "" : ", ") + escaped(labels[i]);
        }
        message += " or a label (" + list + (labels.size() > 5 ? ", ..." : "") + ")";
    }
    // The suggestion is sought among all labels, not just the five shown.
    if (const std::optional<std::string> near = nearestName(name, labels)) {
        message += "; did you mean " + quoted(*near) + "?";
    }
    throw DashboardError(ErrorCategory::Store, message);
}

} // namespace

const RunRecord& findRun(const std::vector<RunRecord>& runs, const std::string& name, const std::string& store)
{
    if (name == "last" || name.rfind("last~", 0) == 0) {
        const std::optional<std::int64_t> back = name == "last" ? 0 : numberOf(name.substr(5));
        if (!back) {
            unknownRun(runs, name, store, "last~ takes a number of runs back");
        }
        // With 3 runs, last~2 is index 0 and last~3 is refused. The check also keeps the
        // subtraction below from wrapping and catches `last` in an empty store, where 0 >= 0.
        if (static_cast<std::uint64_t>(*back) >= runs.size()) {
            unknownRun(runs, name, store, "the store holds " + std::to_string(runs.size()) + " run(s)");
        }
        return runs[runs.size() - 1 - static_cast<std::size_t>(*back)];
    }
    // A name made only of digits is not retried as a label when no run has that number.
    if (const std::optional<std::int64_t> number = numberOf(name)) {
        const auto found
            = std::find_if(runs.begin(), runs.end(), [&](const RunRecord& run) { return run.id == *number; });
        if (found == runs.end()) {
            unknownRun(runs, name, store, "no run has that number");
        }
        return *found;
    }
    // "label:L" names a label that would read as a number or a position.
    const std::string label = name.rfind("label:", 0) == 0 ? name.substr(6) : name;
    const auto found
        = std::find_if(runs.rbegin(), runs.rend(), [&](const RunRecord& run) { return run.info.label == label; });
    if (found == runs.rend()) {
        unknownRun(runs, name, store, "no run has that label");
    }
    return *found;
}

} // namespace qddash
