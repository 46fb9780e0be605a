/*
 * Vets a bundle's file without loading it. The path is resolved first, then the file's tail shows
 * where an appended archive starts, and that position limits the bytes in which the ELF image must
 * fit. The names of the libraries the image needs finally decide whether it suits the host's
 * framework.
 */
#include "loader/BundleFile.hpp"

#include "loader/AppendedArchive.hpp"
#include "loader/ElfImage.hpp"
#include "loader/FileReader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qd::loader {
namespace {

bool startsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, so no length check is needed.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The framework that a needed library of this name belongs to.
std::optional<Framework> frameworkOf(const std::string& library)
{
    if (startsWith(library, "lib" QD_OWN_RUNTIME_PREFIX)) {
        return Framework::Own;
    }
    // Matching by prefix also accepts versioned names such as "libCppMicroServices.so.3".
    for (const char* name : {"libCppMicroServices.so", "libusServiceComponent.so", "libDeclarativeServices.so"}) {
        if (startsWith(library, name)) {
            return Framework::CppMicroServices;
        }
    }
    return std::nullopt;
}

std::string absolutePath(const std::string& path)
{
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved) {
        throw std::runtime_error(std::strerror(errno));
    }
    return resolved.get();
}

} // namespace

const char* BundleFile::frameworkName(Framework framework)
{
    return framework == Framework::Own ? "the project's own service runtime" : "CppMicroServices";
}

BundleFile BundleFile::check(const std::string& path, Framework host)
{
    BundleFile file;
    file.path_ = absolutePath(path);
    const FileReader reader(file.path_);
    const std::uint64_t size = reader.size();
    // The minimum keeps the offset from wrapping for small files: 1000 bytes are read whole, while
    // a file of 100000 is read from byte 34443.
    const std::string tail = reader.read(size - std::min(size, maxArchiveTail), std::min(size, maxArchiveTail));
    const std::optional<ArchiveSpan> archive = findAppendedArchive(tail, size);
    file.libraryBytes_ = archive ? archive->begin : size;

    const ElfImage image = ElfImage::read(reader, file.libraryBytes_);
    for (const std::string& needed : image.needed()) {
        const std::optional<Framework> builtFor = frameworkOf(needed);
        // Libraries of neither framework are ignored, so a bundle that needs none of the known
        // ones passes.
        if (builtFor && *builtFor != host) {
            throw std::runtime_error(std::string("the bundle was built for ") + frameworkName(*builtFor) + " (it needs "
                                     + needed + "), but this host runs on " + frameworkName(host));
        }
    }
    return file;
}

} // namespace qd::loader
