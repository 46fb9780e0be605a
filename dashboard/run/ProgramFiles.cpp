/*
 * Builds the paths of the shipped files by appending build-time relative paths to the directory of
 * the running executable, which is looked up again on each call.
 */
#include "dashboard/run/ProgramFiles.hpp"

#include <unistd.h>

#include <climits>

namespace qddash {

std::string ProgramFiles::programDirectory()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return ".";
    }
    const std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    // "/opt/bin/tool" gives "/opt/bin"; "/tool" gives an empty string, to which the callers add
    // their own slash.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string ProgramFiles::bundle()
{
    return programDirectory() + "/" QD_BUNDLE_FROM_PROGRAM;
}

std::string ProgramFiles::declarativeServices()
{
#ifdef QD_DS_RUNTIME_PATH
    return QD_DS_RUNTIME_PATH;
#else
    return programDirectory() + "/" QD_DS_RUNTIME_FROM_PROGRAM;
#endif
}

std::string ProgramFiles::exampleModel()
{
    return programDirectory() + "/" QD_EXAMPLE_FROM_PROGRAM;
}

} // namespace qddash
