/*
 * Looks a path up once, at construction, so that a later comparison uses the file system as it
 * stood then and makes no system call.
 */
#include "dashboard/output/FileIdentity.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace qddash {
namespace {

// `path` with its folder resolved: where a file made there would be.
std::string placeOf(const std::string& path)
{
    // With /work as the working directory, "run.html" and "./run.html" both become
    // "/work/run.html"; a folder that realpath cannot resolve is kept as written.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(folder.c_str(), nullptr), std::free);
    return (resolved ? std::string(resolved.get()) : folder) + "/" + name;
}

} // namespace

FileIdentity::FileIdentity(const std::string& path)
{
    struct stat info { };
    exists_ = ::stat(path.c_str(), &info) == 0;
    if (exists_) {
        device_ = info.st_dev;
        inode_ = info.st_ino;
        characterDevice_ = S_ISCHR(info.st_mode);
    } else {
        place_ = placeOf(path);
    }
}

bool FileIdentity::operator==(const FileIdentity& other) const
{
    // A path found at construction never equals one that was not, as the two kinds hold different
    // fields.
    if (exists_ != other.exists_) {
        return false;
    }
    return exists_ ? device_ == other.device_ && inode_ == other.inode_ : place_ == other.place_;
}

} // namespace qddash
