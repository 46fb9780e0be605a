/*
 * Loads a model description into one buffer, either copied from a string or read from a descriptor
 * until it reports the end. Both ways go through reserve, which allocates the padding on top of
 * the capacity it records, so the blanks set after the last byte fit even when the text fills that
 * capacity.
 */
#include "dashboard/model/ModelText.hpp"

#include "dashboard/model/ModelDescription.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qddash {

ModelText::ModelText(const std::string& text)
{
    reserve(text.size());
    std::memcpy(data_.get(), text.data(), text.size());
    size_ = text.size();
    std::memset(data_.get() + size_, ' ', padding);
}

ModelText::ModelText(int descriptor, const std::string& fileName)
{
    // A regular file is read into a buffer of its size; a pipe's grows.
    struct stat status { };
    // A regular file that reports size 0 is read like a pipe, starting with room for 65536 bytes.
    const bool sized = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
    // One byte more, so that the read that finds the end has room.
    reserve(sized ? static_cast<std::size_t>(status.st_size) + 1 : std::size_t {1} << 16U);
    for (;;) {
        // A read given no room would return 0 and pass for the end, so a full buffer grows first,
        // from 65536 to 131072 bytes for instance.
        if (size_ == capacity_) {
            reserve(capacity_ * 2);
        }
        const ssize_t n = ::read(descriptor, data_.get() + size_, capacity_ - size_);
        if (n > 0) {
            size_ += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            throw DashboardError(ErrorCategory::Model, fileName + ": cannot be read (" + std::strerror(errno) + ")");
        }
    }
    std::memset(data_.get() + size_, ' ', padding);
}

ModelText ModelText::ofFile(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw DashboardError(ErrorCategory::Model, path + ": cannot be read (" + std::strerror(errno) + ")");
    }
    // Closes the descriptor even when the constructor below throws, as that constructor leaves it
    // open.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer {descriptor};
    return ModelText(descriptor, path);
}

void ModelText::reserve(std::size_t capacity)
{
    std::unique_ptr<char[]> grown(new char[capacity + padding]);
    if (size_ > 0) {
        std::memcpy(grown.get(), data_.get(), size_);
    }
    data_ = std::move(grown);
    capacity_ = capacity;
}

} // namespace qddash
