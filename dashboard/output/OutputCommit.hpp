#pragma once

#include "dashboard/output/OutputFile.hpp"

#include <memory>
#include <string>
#include <vector>

namespace qddash {

// The files of one run, replaced together: each is written to its
// temporary, finish() writes them all out, and commit() renames them into
// place one after another with the ending signals held (SignalCleanup), so
// that a signal that comes meanwhile ends the program only after the last
// rename. Files not committed keep their old bytes.
class OutputCommit {
public:
    // `rename` renames a temporary into place (::rename but in tests).
    explicit OutputCommit(OutputFile::RenameStep rename = ::rename);

    // Opens the file at `path` as one of the outputs; throws an output error.
    OutputFile& open(const std::string& path);

    // Writes every file out to its temporary; throws an output error naming the
    // first that cannot be written, when none has been replaced.
    void finish();
    // Renames every file into place, trying each; throws an output error naming
    // the first that could not be.
    void commit();
    // Removes every temporary, leaving each file as it was.
    void discard();

private:
    OutputFile::RenameStep rename_;
    std::vector<std::unique_ptr<OutputFile>> files_;
};

} // namespace qddash
