#pragma once

#include "dashboard/model/ModelGraph.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qddash {

// A result above its metric's limit, with the row it came from.
struct Violation {
    std::string metric;
    ResultValue value;
    std::vector<NodeIndex> artifacts;
    std::vector<NodeIndex> forArtifacts;
    std::uint64_t limit = 0;
};

} // namespace qddash
