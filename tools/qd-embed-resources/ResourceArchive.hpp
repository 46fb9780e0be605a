#pragma once

#include <string>

namespace qd::resources {

// The resource archive of bundle `bundleName`: a ZIP holding
// "<bundleName>/manifest.json" (deflated) and then the directory entry
// "<bundleName>/" (stored, empty). Throws std::runtime_error when the
// manifest is not a JSON object whose "bundle.symbolic_name" is `bundleName`.
std::string makeResourceArchive(const std::string& bundleName, const std::string& manifestText);

// Appends `archive` to the library file at `libraryPath`. An archive that
// the file already ends with is replaced, so running twice leaves one.
void appendResourceArchive(const std::string& libraryPath, const std::string& archive);

} // namespace qd::resources
