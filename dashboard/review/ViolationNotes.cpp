/*
 * Turns violations into compiler-style error lines, one for each that fails the gate, and sums up
 * the rest in a closing count. Each line is put together in a string from the place that placeOf()
 * finds, and goes to the stream only when it is whole.
 */
#include "dashboard/review/ViolationNotes.hpp"

#include "dashboard/report/ReportText.hpp"
#include "dashboard/review/ViolationPlace.hpp"
#include "dashboard/rows/ResultPeak.hpp"
#include "dashboard/text/EscapedText.hpp"

namespace qddash {

void writeViolationNotes(std::ostream& out, const std::vector<Violation>& violations, const ModelGraph& graph,
                         const std::string& modelPath)
{
    std::size_t kept = 0;
    for (const Violation& v : violations) {
        if (!isFailing(v.violationClass)) {
            ++kept;
            continue;
        }
        const ViolationPlace place = placeOf(v, graph, modelPath);
        // The place's texts come from the model: escaped as the tables
        // escape them, so that each line stays one line.
        std::string line = escaped(place.path) + ": error: " + v.metric + " " + valueText(v.value) + " above "
            + std::to_string(v.limit);
        // An Increase limit is shown as the baseline's peak plus the growth allowed on top, got
        // back by subtraction: limit 15 over a baseline peak of 12 prints "(12 in the baseline +
        // 3)". A list counts by its greatest value.
        if (v.rule == LimitRule::Increase && v.baseline) {
            line += " (" + std::to_string(peakOf(*v.baseline)) + " in the baseline + "
                + std::to_string(v.limit - peakOf(*v.baseline)) + ")";
        }
        line += ": " + (place.address.empty() ? std::string() : escaped(place.address) + " ") + "("
            + (place.id ? escaped(*place.id) : std::string("null")) + ")";
        const std::string_view violationClass = classText(v.violationClass);
        if (!violationClass.empty()) {
            line += " [" + std::string(violationClass) + "]";
        }
        out << line << "\n";
    }
    if (kept != 0) {
        out << "qd-dashboard: note: " << kept
            << " violation(s) kept from the baseline do not fail (listed in the report and the SARIF log)\n";
    }
}

} // namespace qddash
