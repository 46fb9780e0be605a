#pragma once

#include <cstdint>
#include <string>

namespace qd::loader {

// The service frameworks a bundle can be built for: the project's own
// runtime or CppMicroServices. Their libraries have different names, and a
// bundle of one crashes a host of the other.
enum class Framework { Own, CppMicroServices };

// A bundle's library file, checked before a framework is asked to load it:
// a regular file, a shared library for this machine whose loadable segments
// lie within the bytes before its appended resource archive, and not built
// for another framework than the host's.
class BundleFile {
public:
    // Checks the file at `path` for a host on `host`. Throws
    // std::runtime_error saying what is wrong (without the path, which the
    // caller names).
    static BundleFile check(const std::string& path, Framework host);

    // The file's absolute path, symbolic links resolved: what is to be
    // loaded, since a bare name would let the loader search its library path
    // and load another file than the one checked.
    const std::string& path() const { return path_; }
    // The library's bytes: where the resource archive begins, or the file's
    // size when there is none.
    std::uint64_t libraryBytes() const { return libraryBytes_; }

    // How messages name `framework`.
    static const char* frameworkName(Framework framework);

private:
    std::string path_;
    std::uint64_t libraryBytes_ = 0;
};

} // namespace qd::loader
