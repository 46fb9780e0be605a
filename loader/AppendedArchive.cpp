/*
 * Finds a ZIP archive at the end of a file by scanning the tail backwards for its end record, then
 * works out from the sizes in that record where the archive and its central directory begin.
 */
#include "loader/AppendedArchive.hpp"

#include <stdexcept>
#include <string>

namespace qd::loader {
namespace {

constexpr std::uint32_t endOfCentralDirectorySignature = 0x06054b50;
constexpr std::size_t endRecordSize = 22;
constexpr std::size_t maxCommentSize = 0xFFFF;

// Builds the number from the highest byte down, so the bytes 50 4b 05 06 give 0x06054b50. The cast
// to unsigned char prevents sign extension. The caller keeps at + width within `bytes`.
std::uint32_t readLe(std::string_view bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8U) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

} // namespace

std::optional<ArchiveSpan> findAppendedArchive(std::string_view tail, std::uint64_t fileSize)
{
    // Both unsigned subtractions below rely on these bounds.
    if (tail.size() < endRecordSize || tail.size() > fileSize) {
        return std::nullopt;
    }
    const std::uint64_t tailStart = fileSize - tail.size();
    // The end record is the last thing in the file: it is the one whose
    // comment reaches exactly to the end.
    const std::size_t lowest
        = tail.size() - endRecordSize > maxCommentSize ? tail.size() - endRecordSize - maxCommentSize : 0;
    // Starting one too high and decrementing in the test visits `lowest` itself without wrapping
    // below zero. For a 100-byte tail the first position tried is 78.
    for (std::size_t at = tail.size() - endRecordSize + 1; at-- > lowest;) {
        if (readLe(tail, at, 4) != endOfCentralDirectorySignature
            || at + endRecordSize + readLe(tail, at + 20, 2) != tail.size()) {
            continue;
        }
        const std::uint64_t directorySize = readLe(tail, at + 12, 4);
        const std::uint64_t directoryOffset = readLe(tail, at + 16, 4);
        if (directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
            throw std::runtime_error("the resource archive is a ZIP64 archive, which is not supported");
        }
        // The central directory is taken to end where the end record starts. With the record at
        // 1000, a directory of 100 bytes and a directory offset of 300, the archive begins at 600
        // and its directory at 900.
        const std::uint64_t record = tailStart + at;
        if (directorySize + directoryOffset > record) {
            throw std::runtime_error("the resource archive is truncated: its central directory would begin "
                                     + std::to_string(directorySize + directoryOffset - record)
                                     + " bytes before the start of the file");
        }
        // Offsets in the archive count from its own first byte, which lies
        // where the library's bytes end.
        const std::uint64_t begin = record - directorySize - directoryOffset;
        return ArchiveSpan {begin, fileSize, begin + directoryOffset, directorySize, readLe(tail, at + 10, 2)};
    }
    return std::nullopt;
}

} // namespace qd::loader
