/*
 * Parses a shared library's headers and dynamic section straight from its file. The header is
 * validated first, since it locates the program headers; these locate the dynamic section, which
 * in turn gives the string table that holds the names. Each range is compared with the caller's
 * `size` before it is used, because the file may go on past the library with other data that the
 * reader would hand out without complaint.
 */
#include "loader/ElfImage.hpp"

#include "loader/FileReader.hpp"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace qd::loader {
namespace {

#if defined(__x86_64__)
constexpr int machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int machine = EM_AARCH64;
#elif defined(__i386__)
constexpr int machine = EM_386;
#else
// A negative value switches off the machine comparison in readHeader; class and byte order are
// still compared.
constexpr int machine = -1; // not checked
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char byteOrder = ELFDATA2LSB;
#else
constexpr unsigned char byteOrder = ELFDATA2MSB;
#endif

// True when [offset, offset + length) lies within the first `size` bytes.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    // Subtracting instead of adding avoids overflow with huge values from a damaged file. For
    // offset 90, length 20 and size 100 the test is 20 <= 10, so it fails. An empty range at the
    // very end passes.
    return offset <= size && length <= size - offset;
}

std::string hex(std::uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The loop runs at least once so that zero gives "0x0". Digits come out lowest first and go in
    // at the front: 26 gives "a", then "1a".
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return "0x" + text;
}

// The file offset of address `address` in the loadable segments.
std::uint64_t fileOffsetOf(const std::vector<ElfW(Phdr)>& segments, std::uint64_t address)
{
    for (const ElfW(Phdr) & segment : segments) {
        // Only p_filesz counts, not the size in memory: bytes beyond it are zero-filled by the
        // loader and have no place in the file.
        if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address - segment.p_vaddr < segment.p_filesz) {
            // For a segment at address 0x2000 and file offset 0x1000, address 0x2345 gives offset
            // 0x1345.
            return segment.p_offset + (address - segment.p_vaddr);
        }
    }
    throw std::runtime_error("the dynamic string table at " + hex(address) + " lies in no loadable segment");
}

ElfW(Ehdr) readHeader(const FileReader& file, std::uint64_t size)
{
    ElfW(Ehdr) header {};
    if (size < sizeof header) {
        throw std::runtime_error("not a loadable library: " + std::to_string(size)
                                 + " bytes are too few for an ELF header");
    }
    file.read(&header, sizeof header, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        throw std::runtime_error("not a loadable library: the file does not begin with an ELF header");
    }
    // ElfW fixes the structure layout at build time by pointer size, so the fields after e_ident
    // can be relied on only once class and byte order match. The checks on type and program
    // headers therefore come later.
    if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)
        || header.e_ident[EI_DATA] != byteOrder || (machine >= 0 && header.e_machine != machine)) {
        throw std::runtime_error("not a loadable library for this machine (ELF class, byte order or machine differ)");
    }
    if (header.e_type != ET_DYN) {
        throw std::runtime_error("not a loadable library: the ELF file is of type " + std::to_string(header.e_type));
    }
    // The entry size must match exactly because readSegments reads the table directly into an
    // array of ElfW(Phdr).
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0
        || !within(header.e_phoff, std::uint64_t {header.e_phnum} * sizeof(ElfW(Phdr)), size)) {
        throw std::runtime_error("the library is damaged or cut short: its program headers lie outside its "
                                 + std::to_string(size) + " bytes");
    }
    return header;
}

// The segments, each loadable or dynamic one checked to lie inside the file.
std::vector<ElfW(Phdr)> readSegments(const FileReader& file, const ElfW(Ehdr) & header, std::uint64_t size)
{
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    file.read(segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff);
    for (const ElfW(Phdr) & segment : segments) {
        // Other segment types pass unchecked, as nothing here reads their contents.
        if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC)
            && !within(segment.p_offset, segment.p_filesz, size)) {
            throw std::runtime_error("the library is damaged or cut short: a "
                                     + std::string(segment.p_type == PT_LOAD ? "loadable" : "dynamic")
                                     + " segment reaches byte " + std::to_string(segment.p_offset + segment.p_filesz)
                                     + " of its " + std::to_string(size));
        }
    }
    return segments;
}

} // namespace

ElfImage ElfImage::read(const FileReader& file, std::uint64_t size)
{
    const ElfW(Ehdr) header = readHeader(file, size);
    const std::vector<ElfW(Phdr)> segments = readSegments(file, header, size);
    // Points into `segments`, which must stay unchanged while it is used. If there are several
    // dynamic segments, the last one counts.
    const ElfW(Phdr)* dynamic = nullptr;
    for (const ElfW(Phdr) & segment : segments) {
        if (segment.p_type == PT_DYNAMIC) {
            dynamic = &segment;
        }
    }
    // The loader does not read the section headers, but they lie at the
    // end of a library: where they are missing, the file was cut short.
    if (header.e_shnum != 0 && !within(header.e_shoff, std::uint64_t {header.e_shnum} * header.e_shentsize, size)) {
        throw std::runtime_error("the library is damaged or cut short: its section headers lie outside its "
                                 + std::to_string(size) + " bytes");
    }
    if (dynamic == nullptr) {
        throw std::runtime_error("not a loadable library: it has no dynamic section");
    }

    // The division drops an incomplete entry at the end. The range itself was already checked in
    // readSegments.
    std::vector<ElfW(Dyn)> entries(dynamic->p_filesz / sizeof(ElfW(Dyn)));
    file.read(entries.data(), entries.size() * sizeof(ElfW(Dyn)), dynamic->p_offset);
    std::uint64_t stringsAddress = 0;
    std::uint64_t stringsSize = 0;
    // The entries may come in any order, so this first pass finds the string table and a second
    // one resolves names against it. DT_NULL ends the list even if more entries follow.
    for (const ElfW(Dyn) & entry : entries) {
        if (entry.d_tag == DT_NULL) {
            break;
        }
        if (entry.d_tag == DT_STRTAB) {
            stringsAddress = entry.d_un.d_ptr;
        } else if (entry.d_tag == DT_STRSZ) {
            stringsSize = entry.d_un.d_val;
        }
    }
    ElfImage image;
    // Without a string table no name can be resolved, so the image is returned with no needed
    // libraries, soname or run path.
    if (stringsSize == 0) {
        return image;
    }
    // The dynamic section gives the table's address in memory, while reading needs its offset in
    // the file.
    const std::uint64_t stringsOffset = fileOffsetOf(segments, stringsAddress);
    // Checking before the allocation below keeps a damaged size from asking for more memory than
    // the library has bytes. The 32-bit limit keeps the cast to size_t exact on 32-bit machines
    // too.
    if (!within(stringsOffset, stringsSize, size) || stringsSize > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("the library is damaged or cut short: its dynamic string table lies outside it");
    }
    std::string strings(static_cast<std::size_t>(stringsSize), '\0');
    file.read(strings.data(), strings.size(), stringsOffset);
    const auto text = [&](std::uint64_t at) {
        if (at >= strings.size()) {
            throw std::runtime_error("the library is damaged: a dynamic entry names no string");
        }
        // A name runs to its terminator, or to the table's end if that is missing. In a table
        // holding a zero byte and then "libm.so.6", offset 1 gives the whole name and offset 4
        // gives "m.so.6".
        return std::string(strings.c_str() + at, strnlen(strings.c_str() + at, strings.size() - at));
    };
    // Kept apart until the loop ends, so that DT_RUNPATH wins whichever entry comes first.
    std::string rpath;
    for (const ElfW(Dyn) & entry : entries) {
        if (entry.d_tag == DT_NULL) {
            break;
        }
        switch (entry.d_tag) {
        case DT_NEEDED:
            image.needed_.push_back(text(entry.d_un.d_val));
            break;
        case DT_SONAME:
            image.soname_ = text(entry.d_un.d_val);
            break;
        case DT_RUNPATH:
            image.runpath_ = text(entry.d_un.d_val);
            break;
        case DT_RPATH:
            rpath = text(entry.d_un.d_val);
            break;
        default:
            break;
        }
    }
    // An empty DT_RUNPATH string is treated like a missing one.
    if (image.runpath_.empty()) {
        image.runpath_ = rpath;
    }
    return image;
}

} // namespace qd::loader
