#include "loader/BundleFile.hpp"

#include "loader/AppendedArchive.hpp"
#include "loader/ElfImage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qd::loader {
namespace {

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
};

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The framework that a needed library of this name belongs to.
std::optional<Framework> frameworkOf(const std::string& library)
{
    if (startsWith(library, "lib" QD_OWN_RUNTIME_PREFIX)) {
        return Framework::own;
    }
    for (const char* name : {"libCppMicroServices.so", "libusServiceComponent.so", "libDeclarativeServices.so"}) {
        if (startsWith(library, name)) {
            return Framework::cppMicroServices;
        }
    }
    return std::nullopt;
}

std::string absolutePath(const std::string& path)
{
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved) {
        throw std::runtime_error(std::strerror(errno));
    }
    return resolved.get();
}

} // namespace

const char* BundleFile::frameworkName(Framework framework)
{
    return framework == Framework::own ? "the project's own service runtime" : "CppMicroServices";
}

BundleFile BundleFile::check(const std::string& path, Framework host)
{
    BundleFile file;
    file.path_ = absolutePath(path);
    const int fd = ::open(file.path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error(std::strerror(errno));
    }
    const FdCloser closer {fd};
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        throw std::runtime_error(std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw std::runtime_error("not a regular file");
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);

    std::string tail(static_cast<std::size_t>(std::min(size, maxArchiveTail)), '\0');
    std::size_t done = 0;
    while (done < tail.size()) {
        const ssize_t n
            = ::pread(fd, tail.data() + done, tail.size() - done, static_cast<off_t>(size - tail.size() + done));
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            throw std::runtime_error(n < 0 ? std::strerror(errno) : "the file ends early");
        }
        done += static_cast<std::size_t>(n);
    }
    const std::optional<ArchiveSpan> archive = findAppendedArchive(tail, size);
    file.libraryBytes_ = archive ? archive->begin : size;

    const ElfImage image = ElfImage::read(fd, file.libraryBytes_);
    for (const std::string& needed : image.needed()) {
        const std::optional<Framework> builtFor = frameworkOf(needed);
        if (builtFor && *builtFor != host) {
            throw std::runtime_error(std::string("the bundle was built for ") + frameworkName(*builtFor) + " (it needs "
                                     + needed + "), but this host runs on " + frameworkName(host));
        }
    }
    return file;
}

} // namespace qd::loader
