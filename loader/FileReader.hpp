#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qd::loader {

// A file open for reading at given offsets (pread), so that only the parts
// asked for are read. Closed when destroyed.
class FileReader {
public:
    // Opens the file at `path`; throws std::runtime_error with the system's
    // reason when it cannot be opened, or "not a regular file".
    explicit FileReader(const std::string& path);
    ~FileReader();

    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::uint64_t size() const { return size_; }
    // Reads `length` bytes at `offset` into `into`; throws
    // std::runtime_error when they cannot be read or the file ends first.
    void read(void* into, std::size_t length, std::uint64_t offset) const;
    std::string read(std::uint64_t offset, std::size_t length) const;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace qd::loader
