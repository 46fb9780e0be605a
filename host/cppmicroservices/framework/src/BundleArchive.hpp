#pragma once

#include "cppmicroservices/AnyMap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Reads `length` bytes at `offset` of a bundle file; throws
// std::runtime_error when the file has fewer.
using ReadBytes = std::function<std::string(std::uint64_t offset, std::size_t length)>;

// The manifests ("<name>/manifest.json") of the archive appended to the
// bundle file of `size` bytes that `read` reads, in archive order. Only the
// end record, the central directory and the manifests' entries are read.
// Throws std::runtime_error saying what is wrong: no archive, a damaged one,
// no manifest, a manifest that is not a JSON object or whose
// "bundle.symbolic_name" is not its directory's name.
std::vector<BundleManifest> readBundleManifests(const ReadBytes& read, std::uint64_t size);
// The same for the bundle file `file` held in memory.
std::vector<BundleManifest> readBundleManifests(std::string_view file);

// The JSON object `text` as values: objects become AnyMap, arrays
// std::vector<Any>, strings std::string, integers int (long long when they
// do not fit), other numbers double, true and false bool, null an empty Any.
AnyMap parseManifest(std::string_view text);

} // namespace cppmicroservices::detail
