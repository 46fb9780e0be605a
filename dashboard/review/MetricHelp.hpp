#pragma once

#include <string>
#include <vector>

namespace qddash {

// What a metric measures, as docs/metrics.md says it: a sentence, and the
// help that adds what it gives a row for and where to read more.
struct MetricHelp {
    std::string id;
    std::string shortDescription;
    std::string help;
};

// Every metric that docs/metrics.md describes, in its order.
const std::vector<MetricHelp>& metricHelp();

} // namespace qddash
