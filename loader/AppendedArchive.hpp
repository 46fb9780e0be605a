#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qd::loader {

// Where a ZIP archive appended to a file lies, in the file's byte offsets,
// and where its central directory is.
struct ArchiveSpan {
    std::uint64_t begin;
    std::uint64_t end;
    std::uint64_t directory;
    std::uint64_t directorySize;
    // The number of entries the end record announces.
    std::uint32_t entries;
};

// The longest tail of a file that can hold a ZIP end record and its comment.
inline constexpr std::uint64_t maxArchiveTail = 22 + 0xFFFF;

// The span of the ZIP archive that the file ends with, found from its end
// record in `tail`, the file's last bytes (at least the last `maxArchiveTail`
// of them, or the whole file), or nothing when the file does not end with
// one. `fileSize` is the whole file's size. Throws std::runtime_error when
// the end record is there but its central directory would lie outside the
// file, or it is a ZIP64 record.
std::optional<ArchiveSpan> findAppendedArchive(std::string_view tail, std::uint64_t fileSize);

} // namespace qd::loader
