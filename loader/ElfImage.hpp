#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qd::loader {

class FileReader;

// A shared library as the dynamic loader will map it, read from its file
// without loading it: its header, its program headers and the names in its
// dynamic section. Reading it checks that every part the loader maps lies
// within the library's bytes, which a loader would otherwise touch past the
// end of the file (SIGBUS).
class ElfImage {
public:
    // Reads the library in the first `size` bytes of `file`.
    // Throws std::runtime_error saying what is wrong: not an ELF file, not a
    // shared object of this machine's kind, or headers, a loadable segment
    // or the dynamic section reaching past `size` (the section headers too,
    // which a loader does not read, but whose absence shows a cut file).
    static ElfImage read(const FileReader& file, std::uint64_t size);

    // The libraries it needs (DT_NEEDED), in order.
    const std::vector<std::string>& needed() const { return needed_; }
    // Its soname (DT_SONAME), or "" when it has none.
    const std::string& soname() const { return soname_; }
    // Its run path (DT_RUNPATH, else DT_RPATH), or "" when it has none.
    const std::string& runpath() const { return runpath_; }

private:
    std::vector<std::string> needed_;
    std::string soname_;
    std::string runpath_;
};

} // namespace qd::loader
