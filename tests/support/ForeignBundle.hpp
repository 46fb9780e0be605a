#pragma once

#include <string>

namespace qdtest {

// `library` (the bytes of a shared library) with its needed library `from`
// renamed to `to`, which must be no longer (it is padded with NULs), so that
// the file stays sound. Throws std::runtime_error when `library` does not
// name `from`.
std::string withNeededLibraryRenamed(std::string library, const std::string& from, const std::string& to);

// A bundle built for this build's framework (CppMicroServices when
// `realFramework`, else the own runtime) made to need the other framework's
// service-component library.
std::string builtForTheOtherFramework(const std::string& bundle, bool realFramework);

} // namespace qdtest
