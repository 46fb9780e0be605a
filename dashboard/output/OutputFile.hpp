#pragma once

#include "dashboard/output/DescriptorBuffer.hpp"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace qddash {

// One output of the program: standard output, or a file that is written to
// a temporary beside it and renamed into place by commit(), so that a run
// that fails or is interrupted leaves the file as it was. A file that is no
// regular file (a device such as /dev/null, a FIFO) is written directly:
// there is nothing in it to keep. Every write is checked; a failure makes
// the stream bad and commit() throw an output error with the output's name and
// the system's reason.
class OutputFile {
public:
    // Standard output. Call before any other file is opened: a standard
    // descriptor (0, 1, 2) that is closed is taken by /dev/null so that no
    // file opened later becomes it, and a closed standard output is reported
    // as this output's failure (EBADF).
    static std::unique_ptr<OutputFile> openStandardOutput();
    // The file at `path`; throws an output error when it cannot be created.
    static std::unique_ptr<OutputFile> open(const std::string& path);

    // An output not committed is discarded: its temporary is removed.
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream() { return stream_; }
    // "standard output" or the file's path as given.
    const std::string& getName() const { return name_; }
    // Whether a write has failed so far.
    bool hasFailed() const { return buffer_.getError() != 0; }
    // Throws an output error when a write has failed so far.
    void check() const;
    // Writes everything out; a file is then closed and, written through a
    // temporary, renamed into place. Throws an output error.
    void commit();

    // commit() in two steps, so that several outputs are replaced together:
    // finish() writes everything out and closes the file, leaving the
    // temporary where it is; place() renames it into place by `rename`
    // (which returns 0, or -1 and sets errno, as ::rename does). Both throw
    // an output error.
    using RenameStep = int (*)(const char* from, const char* to);
    void finish();
    void place(RenameStep rename = ::rename);
    // Closes the file and removes its temporary, leaving the file as it
    // was; what is written after is dropped.
    void discard();

private:
    OutputFile(std::string name, int descriptor, bool owned);

    [[noreturn]] void fail(int error) const;

    std::string name_;
    int descriptor_;
    bool owned_;
    // Set while a temporary stands in for the file.
    std::string temporary_;
    std::string target_;
    std::optional<std::size_t> cleanupSlot_;
    DescriptorBuffer buffer_;
    std::ostream stream_;
};

} // namespace qddash
