#pragma once

#include <string>
#include <vector>

namespace qddash {

// What a metric measures, as docs/metrics.md says it: a sentence; the
// description its section opens with; the help that adds what it gives a row
// for and where to read more, as plain text and as markdown.
struct MetricHelp {
    std::string id;
    // What a result above the metric's limit is called: the identifier
    // without the bundle's "qdcomp." prefix, and "AboveLimit".
    std::string name;
    std::string shortDescription;
    std::string fullDescription;
    std::string help;
    std::string helpMarkdown;
};

// Every metric that docs/metrics.md describes, in its order.
const std::vector<MetricHelp>& metricHelp();

} // namespace qddash
