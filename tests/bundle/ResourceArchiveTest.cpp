// The resource archive: as found at the end of the built bundle library, and
// as the embedding tool builds and appends it.

#include "ResourceArchive.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Checks the resource archive from both sides: in the finished library, and on a small temporary
// file to which the embedding code appends twice. appendedArchive reads the ZIP records by hand to
// learn where the archive starts, and the slice from there goes to libzip in inflateEntry, which
// gives the unpacked text. Other tests compare the library's exported symbols with a fixed set and
// feed makeResourceArchive manifests it must refuse. Files are read in binary mode, so offsets
// match the bytes on disk.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a little-endian number from its highest byte down; width must be at most 4. The bytes 50
// 4b 05 06 are taken as 06, 05, 4b, 50 and give 0x06054b50.
std::uint32_t le(const std::string& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8U) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

struct Entry {
    std::string name;
    unsigned method;
    std::uint32_t size;
};

// Reads the central directory of the ZIP that `file` ends with, as the
// framework finds it: from the end record, which must end the file.
struct Archive {
    std::size_t start = 0;
    std::vector<Entry> entries;
};

Archive appendedArchive(const std::string& file)
{
    // 22 bytes is an end record without a comment, so an archive with a trailing comment is not
    // found.
    const std::size_t end = file.size() - 22;
    if (le(file, end, 4) != 0x06054b50) {
        throw std::runtime_error("the file does not end with a ZIP end record");
    }
    const std::uint32_t count = le(file, end + 10, 2);
    const std::uint32_t size = le(file, end + 12, 4);
    const std::uint32_t offset = le(file, end + 16, 4);
    Archive archive;
    // The directory offset counts from the start of the archive, not of the file, so what is left
    // over is the prefix. With a 13-byte prefix, entries of 100 bytes and a directory of 60, end
    // is 173 and start is 173 - 60 - 100 = 13.
    archive.start = end - size - offset;
    std::size_t at = archive.start + offset;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (le(file, at, 4) != 0x02014b50) {
            throw std::runtime_error("bad central directory header");
        }
        const std::uint32_t nameLength = le(file, at + 28, 2);
        archive.entries.push_back({file.substr(at + 46, nameLength), le(file, at + 10, 2), le(file, at + 24, 4)});
        // The fixed part of a header is 46 bytes; the name, extra field and comment follow with
        // lengths of their own, and leaving one of them out would misplace the next header.
        at += 46 + nameLength + le(file, at + 30, 2) + le(file, at + 32, 2);
    }
    return archive;
}

std::string inflateEntry(const std::string& zipBytes, const std::string& name)
{
    zip_error_t error;
    // The 0 leaves the buffer with the caller: zipBytes must stay alive until zip_discard.
    zip_source_t* source = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &error);
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip == nullptr) {
        // A successful open takes over the source, so it is freed here only because the open
        // failed.
        zip_source_free(source);
        throw std::runtime_error("not a ZIP archive");
    }
    zip_stat_t stat;
    zip_stat(zip, name.c_str(), 0, &stat);
    std::string text(stat.size, '\0');
    zip_file_t* entry = zip_fopen(zip, name.c_str(), 0);
    zip_fread(entry, text.data(), text.size());
    zip_fclose(entry);
    zip_discard(zip);
    return text;
}

constexpr unsigned stored = 0;
constexpr unsigned deflated = 8;

TEST(ResourceArchive, BuiltLibraryEndsWithManifestThenDirectoryEntry)
{
    const std::string file = readFile(QD_BUNDLE_PATH);
    const Archive archive = appendedArchive(file);
    ASSERT_EQ(archive.entries.size(), 2U);
    EXPECT_EQ(archive.entries[0].name, "com_corvanta_dashboard_qd_algorithm_factory/manifest.json");
    EXPECT_EQ(archive.entries[0].method, deflated);
    EXPECT_EQ(archive.entries[1].name, "com_corvanta_dashboard_qd_algorithm_factory/");
    EXPECT_EQ(archive.entries[1].method, stored);
    EXPECT_EQ(archive.entries[1].size, 0U);
    // The library's own bytes come first: the archive is appended, not the file.
    EXPECT_EQ(file.compare(0, 4,
                           "\x7f"
                           "ELF"),
              0);
    EXPECT_GT(archive.start, 0U);
    EXPECT_EQ(inflateEntry(file.substr(archive.start), archive.entries[0].name), readFile(QD_MANIFEST_PATH));
}

TEST(BuiltLibrary, ExportsOnlyItsThreeEntryPoints)
{
    const std::string command = std::string("nm -D --defined-only ") + QD_BUNDLE_PATH;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        text.erase(text.find_last_not_of("\r\n") + 1);
        // The name is the last column of nm's output. If nm prints nothing, the set stays empty
        // and the comparison fails.
        exported.insert(text.substr(text.rfind(' ') + 1));
    }
    EXPECT_EQ(exported,
              (std::set<std::string> {
                  "NewInstance_metric_QDAlgorithmFactory",
                  "DeleteInstance_metric_QDAlgorithmFactory",
                  "_us_set_bundle_context_instance_com_corvanta_dashboard_qd_algorithm_factory",
              }));
}

class ResourceArchiveAppend : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = std::filesystem::path(::testing::TempDir()) / "qd_resource_archive_append.bin";
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the test appends to it.
        std::ofstream(path_, std::ios::binary) << "library bytes";
    }
    void TearDown() override { std::filesystem::remove(path_); }

    std::filesystem::path path_;
};

TEST_F(ResourceArchiveAppend, SecondAppendReplacesTheFirstArchive)
{
    using namespace qd::resources;
    appendResourceArchive(path_, makeResourceArchive("b", R"({"bundle.symbolic_name": "b", "n": 1})"));
    appendResourceArchive(path_, makeResourceArchive("b", R"({"bundle.symbolic_name": "b", "n": 2})"));
    const std::string file = readFile(path_);
    const Archive archive = appendedArchive(file);
    // Had the second archive been added behind the first, the prefix would hold the first one as
    // well.
    EXPECT_EQ(file.substr(0, archive.start), "library bytes");
    EXPECT_EQ(inflateEntry(file.substr(archive.start), "b/manifest.json"), R"({"bundle.symbolic_name": "b", "n": 2})");
}

TEST(ResourceArchiveManifest, RefusesAManifestThatDoesNotNameItsBundle)
{
    struct Case {
        const char* why;
        const char* manifest;
        const char* message;
    };
    const Case cases[] = {
        {"not JSON", "{", "not valid JSON"},
        {"not an object", "[]", "not a JSON object"},
        {"no symbolic name", "{}", "\"bundle.symbolic_name\" is not \"b\""},
        {"another bundle's name", R"({"bundle.symbolic_name": "c"})", "\"bundle.symbolic_name\" is not \"b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        try {
            qd::resources::makeResourceArchive("b", c.manifest);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

} // namespace
