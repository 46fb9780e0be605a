#pragma once

#include "host/alm/Artifact.hpp"
#include "host/metric/Algorithm.hpp"
#include "host/metric/data/ResultFactory.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace metric {

// The result of `metric`, a count over TELVAR code: `count` of the code of the
// first of `artifacts`, or 0 when there is none. The code counts differ only
// in what they count.
data::Result countCode(const Algorithm& metric, const std::shared_ptr<data::ResultFactory>& resultFactory,
                       const std::vector<alm::Artifact>& artifacts, std::uint64_t (*count)(const std::u16string&));

} // namespace metric
