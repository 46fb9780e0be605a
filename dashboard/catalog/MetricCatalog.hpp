#pragma once

#include <string>
#include <string_view>

namespace qddash {

// The identifiers that the dashboard treats apart from the rest, by their
// traits (MetricTraits) or by name. Every other identifier is only passed
// through.
namespace metricid {
inline constexpr std::string_view layerDepth = "qdcomp.LayerDepth";
inline constexpr std::string_view layerBreadth = "qdcomp.LayerBreadth";
inline constexpr std::string_view telvarDecisions = "qdcomp.TELVARDecisions";
inline constexpr std::string_view telvarELOC = "qdcomp.TELVAReLOC";
inline constexpr std::string_view cyclomaticComplexity = "qdcomp.CyclomaticComplexity";
} // namespace metricid

// `id` as the UTF-16 text the algorithm factory takes (identifiers are ASCII).
std::u16string wideMetricID(std::string_view id);

} // namespace qddash
