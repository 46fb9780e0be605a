/*
 * Wraps a plain counting function as a metric: creates the result, fetches the first artifact's
 * code, and stores the count.
 */
#include "metric/CodeCount.hpp"

#include "host/foundation/i18n/ustring.hpp"
#include "metric/ArtifactCode.hpp"

#include <stdexcept>

namespace metric {

data::Result countCode(const Algorithm& metric, const std::shared_ptr<data::ResultFactory>& resultFactory,
                       const std::vector<alm::Artifact>& artifacts, std::uint64_t (*count)(const std::u16string&))
{
    if (!resultFactory) {
        throw std::invalid_argument(fl::i18n::ustring_to_utf8(metric.getID()) + ": no result factory");
    }
    data::Result result = resultFactory->createResult(metric.getID(), artifacts, data::ValueType::Uint64);
    std::uint64_t value = 0;
    if (!artifacts.empty()) {
        // Artifacts after the first are recorded in the result but not counted. An exception from
        // fetching or counting reaches the caller, and no result is returned.
        value = count(getArtifactCode(artifacts.front()));
    }
    data::setValue(result, value);
    return result;
}

} // namespace metric
