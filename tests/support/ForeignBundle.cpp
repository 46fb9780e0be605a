/*
 * Edits a library image held in memory so that it names another needed library, leaving its size
 * unchanged.
 */
#include "support/ForeignBundle.hpp"

#include <stdexcept>

namespace qdtest {

std::string withNeededLibraryRenamed(std::string library, const std::string& from, const std::string& to)
{
    if (to.size() > from.size()) {
        throw std::invalid_argument("\"" + to + "\" is longer than \"" + from + "\"");
    }
    // The NUL in the search keeps a longer name that merely starts with from from matching.
    const std::size_t at = library.find(from + '\0');
    if (at == std::string::npos) {
        throw std::runtime_error("the library does not name \"" + from + "\"");
    }
    // Padding with NULs keeps the length, so nothing behind the name moves.
    library.replace(at, from.size(), to + std::string(from.size() - to.size(), '\0'));
    return library;
}

// Either new name is shorter than the one it replaces, as the renaming requires.
std::string builtForTheOtherFramework(const std::string& bundle, bool realFramework)
{
    return realFramework
        ? withNeededLibraryRenamed(bundle, "libusServiceComponent.so", "libqdus_framework.so.1")
        : withNeededLibraryRenamed(bundle, "libqdus_servicecomponent.so.1", "libusServiceComponent.so");
}

} // namespace qdtest
