/*
 * Gives bounds-checked reads at chosen offsets from one regular file. The size is taken once on
 * opening, and later requests are judged against it. Reads use pread, which leaves the
 * descriptor's position alone, so they do not depend on one another's order.
 */
#include "loader/FileReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qd::loader {

// O_CLOEXEC keeps the descriptor from leaking into programs this process executes.
FileReader::FileReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (fd_ < 0) {
        throw std::runtime_error(std::strerror(errno));
    }
    struct stat info { };
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        const std::string reason = S_ISREG(info.st_mode) ? std::strerror(errno) : "not a regular file";
        ::close(fd_);
        throw std::runtime_error(reason);
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
}

FileReader::~FileReader()
{
    ::close(fd_);
}

void FileReader::read(void* into, std::size_t length, std::uint64_t offset) const
{
    // Subtracting avoids overflow in offset + length, and a request out of range fails before
    // anything is written to `into`.
    if (offset > size_ || length > size_ - offset) {
        throw std::runtime_error("the file ends early: " + std::to_string(length) + " bytes at byte "
                                 + std::to_string(offset) + " of " + std::to_string(size_));
    }
    auto* bytes = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < length) {
        // pread may return less than asked: if 60 of 100 bytes arrive, the next round asks for 40
        // at offset + 60.
        const ssize_t n = ::pread(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw std::runtime_error(std::string("the file cannot be read: ") + std::strerror(errno));
        }
        // Reached when the file has shrunk since it was opened. Without this test the loop would
        // not end.
        if (n == 0) {
            throw std::runtime_error("the file ends early");
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string FileReader::read(std::uint64_t offset, std::size_t length) const
{
    std::string bytes(length, '\0');
    read(bytes.data(), length, offset);
    return bytes;
}

} // namespace qd::loader
