#pragma once

#include "cppmicroservices/AnyMap.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cppmicroservices::detail {

// One bundle's manifest from an archive: the directory it lies in (the
// bundle's symbolic name) and its keys as values.
struct BundleManifest {
    std::string directory;
    AnyMap headers;
};

// The manifests ("<name>/manifest.json") of the archive appended to `file`,
// in archive order. Throws std::runtime_error saying what is wrong: no
// archive, a damaged one, no manifest, a manifest that is not a JSON object
// or whose "bundle.symbolic_name" is not its directory's name.
std::vector<BundleManifest> readBundleManifests(std::string_view file);

// The JSON object `text` as values: objects become AnyMap, arrays
// std::vector<Any>, strings std::string, integers int (long long when they
// do not fit), other numbers double, true and false bool, null an empty Any.
AnyMap parseManifest(std::string_view text);

} // namespace cppmicroservices::detail
