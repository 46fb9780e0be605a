/*
 * Finds the ZIP archive appended to a bundle file and turns its manifests into values. Control
 * works from the file's end: the tail yields the archive's span, the span yields the central
 * directory, and each manifest's entry there leads to its bytes, which are fetched, inflated,
 * compared with their checksum and parsed as JSON. An entry's offsets and sizes are compared with
 * the span before its data is fetched. What is wrong with an archive is reported as
 * std::runtime_error, so that a caller can catch one type and put its own context in front.
 */
#include "BundleArchive.hpp"

#include "loader/AppendedArchive.hpp"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>

namespace cppmicroservices::detail {
namespace {

// Manifests are small; a larger entry is refused rather than inflated.
constexpr std::uint64_t maxManifestSize = 4U << 20U;
// Deeper nesting than any manifest needs is refused before the values are built.
constexpr int maxManifestDepth = 64;

constexpr std::uint32_t centralHeaderSignature = 0x02014b50;
constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::size_t centralHeaderSize = 46;
constexpr std::size_t localHeaderSize = 30;
constexpr unsigned methodStored = 0;
constexpr unsigned methodDeflated = 8;

// ZIP stores numbers low byte first, so the loop starts at the highest byte and shifts down to the
// lowest. With width 4 the bytes 50 4b 01 02 give 0x02, 0x0201, 0x02014b and then 0x02014b50. The
// caller must have checked that the bytes exist.
std::uint32_t readLe(std::string_view bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        // Without the cast a byte of 0x80 or more would be sign-extended where char is signed, and
        // would overwrite the higher bits.
        value = (value << 8U) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

[[noreturn]] void damaged(const std::string& what)
{
    throw std::runtime_error("the resource archive is damaged or truncated: " + what);
}

// One entry of the central directory, its offsets made the file's.
struct Entry {
    std::string name;
    unsigned method;
    std::uint32_t crc;
    std::uint64_t compressedSize;
    std::uint64_t size;
    std::uint64_t localHeader;
};

std::vector<Entry> readDirectory(const ReadBytes& read, const qd::loader::ArchiveSpan& span)
{
    const std::string directory = read(span.directory, static_cast<std::size_t>(span.directorySize));
    std::vector<Entry> entries;
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < span.entries; ++i) {
        const std::string which = "central directory entry " + std::to_string(i);
        // The subtraction cannot wrap, because a record is checked to fit before at moves past it.
        // The 46 fixed bytes must be present before a field is read.
        if (directory.size() - at < centralHeaderSize || readLe(directory, at, 4) != centralHeaderSignature) {
            damaged(which + " is not where the end record puts it");
        }
        const std::size_t nameLength = readLe(directory, at + 28, 2);
        // Name, extra field and comment follow the fixed part, and all three lengths are needed to
        // find the next record. The 18 characters of "demo/manifest.json" with no extra field or
        // comment give 46 + 18 = 64 bytes.
        const std::size_t recordLength
            = centralHeaderSize + nameLength + readLe(directory, at + 30, 2) + readLe(directory, at + 32, 2);
        if (directory.size() - at < recordLength) {
            damaged(which + " runs past the end of the directory");
        }
        Entry entry {directory.substr(at + centralHeaderSize, nameLength),
                     readLe(directory, at + 10, 2),
                     readLe(directory, at + 16, 4),
                     readLe(directory, at + 20, 4),
                     readLe(directory, at + 24, 4),
                     span.begin + readLe(directory, at + 42, 4)};
        // Bit 0 of the flags marks encryption. This check and the next apply to every entry, so
        // one such entry fails the whole archive even when it is no manifest.
        if ((readLe(directory, at + 8, 2) & 1U) != 0) {
            throw std::runtime_error(entry.name + ": encrypted entries are not supported");
        }
        // ZIP64 fills a 32-bit field with ones when the real value stands in an extra field. The
        // marker is in the raw offset, so span.begin is taken off again to see it.
        if (entry.compressedSize == 0xFFFFFFFF || entry.size == 0xFFFFFFFF
            || entry.localHeader - span.begin == 0xFFFFFFFF) {
            throw std::runtime_error("the resource archive is a ZIP64 archive, which is not supported");
        }
        entries.push_back(std::move(entry));
        at += recordLength;
    }
    return entries;
}

// The entry's bytes as stored, after its local header, which must name it.
std::string storedBytes(const ReadBytes& read, const qd::loader::ArchiveSpan& span, const Entry& entry)
{
    // Comparing first keeps the unsigned subtraction from wrapping. Entries lie before the central
    // directory, so its offset is the upper limit for the header here and for the data below.
    if (entry.localHeader > span.directory || span.directory - entry.localHeader < localHeaderSize) {
        damaged(entry.name + ": its local header lies outside the archive");
    }
    const std::string header = read(entry.localHeader, localHeaderSize);
    const std::size_t nameLength = readLe(header, 26, 2);
    // The lengths come from the local header, as its extra field may differ in length from the
    // central directory's. A header at 1000 with an 18-byte name and no extra field puts the data
    // at 1000 + 30 + 18 = 1048.
    const std::uint64_t data = entry.localHeader + localHeaderSize + nameLength + readLe(header, 28, 2);
    if (readLe(header, 0, 4) != localHeaderSignature || data > span.directory
        || span.directory - data < entry.compressedSize) {
        damaged(entry.name + ": its local header or data lie outside the archive");
    }
    if (read(entry.localHeader + localHeaderSize, nameLength) != entry.name) {
        damaged(entry.name + ": its local header names another entry");
    }
    return read(data, static_cast<std::size_t>(entry.compressedSize));
}

// Returns exactly entry.size bytes or throws. The checksum is left to the caller, and so is the
// limit on both sizes, which keeps the buffer small and the casts to uInt lossless.
std::string inflated(const std::string& stored, const Entry& entry)
{
    if (entry.method == methodStored) {
        if (stored.size() != entry.size) {
            throw std::runtime_error(
                entry.name + ": cannot be inflated: its data " + (stored.size() < entry.size ? "ends after " : "holds ")
                + std::to_string(stored.size()) + " bytes, its entry claims " + std::to_string(entry.size));
        }
        return stored;
    }
    if (entry.method != methodDeflated) {
        throw std::runtime_error(entry.name + ": compression method " + std::to_string(entry.method)
                                 + " is not supported (only stored and deflated entries are)");
    }
    std::string text(static_cast<std::size_t>(entry.size), '\0');
    z_stream stream {};
    // Negative window bits select a raw deflate stream, because ZIP entries carry no zlib header
    // or trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        throw std::runtime_error(entry.name + ": cannot be inflated: " + (stream.msg != nullptr ? stream.msg : "zlib"));
    }
    // zlib takes its input through a non-const pointer but does not write it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
    stream.avail_in = static_cast<uInt>(stored.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = static_cast<uInt>(text.size());
    // One call is enough, as all the input and the whole output buffer are there. Data that would
    // produce more than entry.size bytes fills the buffer and ends with a status other than
    // Z_STREAM_END.
    const int status = inflate(&stream, Z_FINISH);
    const std::string reason = stream.msg != nullptr ? stream.msg : "its data does not end where its size says";
    const std::uint64_t produced = stream.total_out;
    inflateEnd(&stream);
    // The stream ended properly but short. An entry that claims 100 bytes and stops after 60 would
    // otherwise leave 40 zero bytes at the end of the text.
    if (status == Z_STREAM_END && produced < entry.size) {
        throw std::runtime_error(entry.name + ": cannot be inflated: its data ends after " + std::to_string(produced)
                                 + " bytes, its entry claims " + std::to_string(entry.size));
    }
    if (status != Z_STREAM_END) {
        throw std::runtime_error(entry.name + ": cannot be inflated: " + reason);
    }
    return text;
}

// Recurses once for each level of nesting. The outermost value has depth 0, so a value at depth 64
// is still accepted and one at 65 throws.
Any toAny(const nlohmann::json& value, int depth)
{
    if (depth > maxManifestDepth) {
        throw std::runtime_error("nested more than " + std::to_string(maxManifestDepth) + " levels deep");
    }
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        AnyMap map;
        for (const auto& [key, item] : value.items()) {
            map.insert_or_assign(key, toAny(item, depth + 1));
        }
        return map;
    }
    case nlohmann::json::value_t::array: {
        std::vector<Any> items;
        items.reserve(value.size());
        for (const auto& item : value) {
            items.push_back(toAny(item, depth + 1));
        }
        return items;
    }
    case nlohmann::json::value_t::string:
        return value.get<std::string>();
    case nlohmann::json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: {
        // Only unsigned numbers are asked for as uint64_t, since a negative one would turn into a
        // huge value. 9223372036854775808 is one more than long long holds and becomes a double,
        // which may cost digits.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(LLONG_MAX)) {
            return value.get<double>();
        }
        const auto number = value.get<long long>();
        // 2147483647 stays an int and 2147483648 becomes a long long, so code that reads a number
        // from the headers has to expect either type.
        if (number >= INT_MIN && number <= INT_MAX) {
            return static_cast<int>(number);
        }
        return number;
    }
    case nlohmann::json::value_t::number_float:
        return value.get<double>();
    default:
        return Any();
    }
}

} // namespace

AnyMap parseManifest(std::string_view text)
{
    nlohmann::json json;
    try {
        // The JSON library's exceptions do not derive from std::runtime_error. They are translated
        // here because readBundleManifests catches only that type when it adds the entry's name.
        json = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("not valid JSON: ") + error.what());
    }
    if (!json.is_object()) {
        throw std::runtime_error(std::string("a manifest must be a JSON object, not ") + json.type_name());
    }
    return any_cast<AnyMap>(toAny(json, 0));
}

std::vector<BundleManifest> readBundleManifests(const ReadBytes& read, std::uint64_t size)
{
    // A file shorter than maxArchiveTail is read whole; without the minimum, size - tailSize would
    // wrap.
    const std::uint64_t tailSize = std::min(size, qd::loader::maxArchiveTail);
    const std::optional<qd::loader::ArchiveSpan> span
        = qd::loader::findAppendedArchive(read(size - tailSize, static_cast<std::size_t>(tailSize)), size);
    if (!span) {
        throw std::runtime_error(
            "no resource archive: the file does not end with a ZIP end-of-central-directory record");
    }
    std::vector<BundleManifest> manifests;
    for (const Entry& entry : readDirectory(read, *span)) {
        // The first slash must be followed by exactly "manifest.json". "demo/manifest.json" is
        // taken, while "manifest.json", "/manifest.json" and "demo/sub/manifest.json" are skipped
        // without an error.
        const std::size_t slash = entry.name.find('/');
        if (slash == 0 || slash == std::string::npos
            || entry.name.compare(slash, std::string::npos, "/manifest.json") != 0) {
            continue;
        }
        // Both sizes come from the directory, so the limit applies before the entry's data is read
        // or a buffer is allocated for it.
        if (entry.size > maxManifestSize || entry.compressedSize > maxManifestSize) {
            throw std::runtime_error(entry.name + ": " + std::to_string(entry.size)
                                     + " bytes, more than a manifest may have");
        }
        const std::string text = inflated(storedBytes(read, *span, entry), entry);
        // The checksum is that of the uncompressed bytes, so it is computed after inflating and
        // covers stored entries as well.
        if (crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())) != entry.crc) {
            throw std::runtime_error(entry.name + ": cannot be inflated: its checksum does not match");
        }
        BundleManifest manifest {entry.name.substr(0, slash), {}};
        try {
            manifest.headers = parseManifest(text);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(entry.name + ": " + e.what());
        }
        const auto symbolicName = manifest.headers.find("bundle.symbolic_name");
        if (symbolicName == manifest.headers.end() || symbolicName->second.Type() != typeid(std::string)) {
            throw std::runtime_error(entry.name + ": \"bundle.symbolic_name\" is missing or not a text");
        }
        // CoreBundleContext::install takes the symbolic name from the directory and keeps the
        // headers beside it, so the two must agree. The type test above keeps these casts from
        // throwing.
        if (any_cast<std::string>(symbolicName->second) != manifest.directory) {
            throw std::runtime_error(entry.name + ": \"bundle.symbolic_name\" \""
                                     + any_cast<std::string>(symbolicName->second)
                                     + "\" is not the name of its directory \"" + manifest.directory + "\"");
        }
        manifests.push_back(std::move(manifest));
    }
    if (manifests.empty()) {
        throw std::runtime_error("the resource archive holds no \"<symbolic name>/manifest.json\"");
    }
    return manifests;
}

// The lambda copies the view but not the characters, which must stay alive until the call returns.
std::vector<BundleManifest> readBundleManifests(std::string_view file)
{
    return readBundleManifests(
        [file](std::uint64_t offset, std::size_t length) {
            // Testing the offset first keeps the subtraction from wrapping. In a file of 100
            // bytes, 20 bytes at offset 90 are refused because only 10 remain.
            if (offset > file.size() || length > file.size() - offset) {
                throw std::runtime_error("the file ends early");
            }
            return std::string(file.substr(static_cast<std::size_t>(offset), length));
        },
        file.size());
}

} // namespace cppmicroservices::detail
