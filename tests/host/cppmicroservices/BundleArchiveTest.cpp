// The runtime's reader of a bundle's appended resource archive and manifest.

#include "BundleArchive.hpp"
#include "ResourceArchive.hpp"
#include "ZipFixture.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

using cppmicroservices::Any;
using cppmicroservices::any_cast;
using cppmicroservices::AnyMap;
using cppmicroservices::detail::readBundleManifests;

// Builds library files as strings in memory, each an ELF magic and 300 filler bytes with a zip
// archive behind, and checks what readBundleManifests finds in them. The first tests read intact
// archives and look at the typed headers. The refusal table then feeds in files with one defect
// each, some made by changing single bytes of an intact file, and looks for the matching error
// text. The magic is split after \x7f because the E that follows is a hexadecimal digit and would
// join the escape.
const std::string library = std::string("\x7f"
                                        "ELF",
                                        4)
    + std::string(300, 'x');

// The second entry is the bare directory, as many zip tools write it; the reader has to pass over
// it without taking it for a bundle.
std::string withManifest(const std::string& directory, const std::string& manifest)
{
    return library + fixture::makeZip({{directory + "/manifest.json", manifest}, {directory + "/", ""}});
}

TEST(BundleArchive, ReadsTheManifestOfTheAppendedArchive)
{
    const auto manifests = readBundleManifests(
        withManifest("b", R"({"bundle.symbolic_name": "b", "flag": true, "n": 7, "big": 5000000000, "x": 1.5,
                             "list": ["a", 2], "nested": {"k": null}})"));
    ASSERT_EQ(manifests.size(), 1U);
    EXPECT_EQ(manifests[0].directory, "b");
    const AnyMap& headers = manifests[0].headers;
    EXPECT_EQ(any_cast<std::string>(headers.at("bundle.symbolic_name")), "b");
    EXPECT_TRUE(any_cast<bool>(headers.at("flag")));
    EXPECT_EQ(any_cast<int>(headers.at("n")), 7);
    // 5000000000 does not fit a 32-bit int and is held as long long, while 7 is an int. any_cast
    // needs the exact type, so callers have to know this split.
    EXPECT_EQ(any_cast<long long>(headers.at("big")), 5000000000LL);
    EXPECT_DOUBLE_EQ(any_cast<double>(headers.at("x")), 1.5);
    const auto list = any_cast<std::vector<Any>>(headers.at("list"));
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(any_cast<std::string>(list[0]), "a");
    EXPECT_EQ(any_cast<int>(list[1]), 2);
    EXPECT_EQ(headers.at("list").ToString(), "[a,2]");
    // A JSON null keeps its key and gets an empty Any; at() would throw if the key had been
    // dropped.
    EXPECT_TRUE(any_cast<AnyMap>(headers.at("nested")).at("k").Empty());
}

TEST(BundleArchive, ReadsTheArchiveTheEmbeddingToolMakes)
{
    // Uses the project's own archive writer instead of the fixture's, so reader and writer are
    // held to one format.
    const auto manifests = readBundleManifests(
        library + qd::resources::makeResourceArchive("some_bundle", R"({"bundle.symbolic_name": "some_bundle"})"));
    ASSERT_EQ(manifests.size(), 1U);
    EXPECT_EQ(manifests[0].directory, "some_bundle");
}

TEST(BundleArchive, ReadsEveryBundleOfAnArchiveInOrder)
{
    // Three entries give two manifests: the data file between them is skipped, and the archive's
    // order is kept.
    const auto manifests
        = readBundleManifests(library
                              + fixture::makeZip({{"one/manifest.json", R"({"bundle.symbolic_name": "one"})"},
                                                  {"one/data.txt", "data"},
                                                  {"two/manifest.json", R"({"bundle.symbolic_name": "two"})"}}));
    ASSERT_EQ(manifests.size(), 2U);
    EXPECT_EQ(manifests[0].directory, "one");
    EXPECT_EQ(manifests[1].directory, "two");
}

struct BadFile {
    const char* why;
    std::string bytes;
    // Part of the expected error text; the test searches for it in the whole message.
    const char* message;
};

void PrintTo(const BadFile& row, std::ostream* os)
{
    *os << row.why;
}

std::string truncatedFront()
{
    // The end record survives but the archive's first bytes are cut off.
    const std::string zip = fixture::makeZip({{"b/manifest.json", R"({"bundle.symbolic_name": "b"})"}});
    // No library stands in front here, so with 10 bytes gone the file is shorter than its end
    // record says.
    return zip.substr(10);
}

std::string damagedDirectory()
{
    std::string file = withManifest("b", R"({"bundle.symbolic_name": "b"})");
    // The last central directory header belongs to the second entry, the bare directory, so damage
    // there must be noticed even though the manifest's own entry is intact.
    const std::size_t directory = file.rfind("PK\x01\x02");
    file[directory + 2] = 'X';
    return file;
}

std::string damagedData()
{
    std::string file
        = library + fixture::makeZip({{"b/manifest.json", std::string(200, ' ') + R"({"bundle.symbolic_name": "b"})"}});
    // The fixed 30 bytes of a local header and the 15 of the name end at 45, so offset 60 falls
    // behind them, in the entry's data. The 200 blanks make the entry longer without changing its
    // JSON.
    file[library.size() + 60] ^= 0x55;
    return file;
}

std::string claimingMoreThanItHolds()
{
    // The manifest entry's sizes, in its local header and in the central
    // directory, say 3,000,000 bytes; its deflated data holds 29.
    std::string file = withManifest("b", R"({"bundle.symbolic_name": "b"})");
    const auto claim = [&file](std::size_t at) {
        for (std::size_t i = 0; i < 4; ++i) {
            // Writes the number with its lowest byte first, as zip does: 3000000 is 0x2DC6C0 and
            // becomes C0 C6 2D 00.
            file[at + i] = static_cast<char>((3000000U >> (8U * i)) & 0xFFU);
        }
    };
    // The uncompressed size lies 22 bytes into a local header and 24 into a central one. Both are
    // changed so that they still agree with each other.
    claim(file.find("PK\x03\x04") + 22);
    claim(file.find("PK\x01\x02") + 24);
    return file;
}

class BundleArchiveRefuses : public ::testing::TestWithParam<BadFile> { };

TEST_P(BundleArchiveRefuses, SayingWhatIsWrong)
{
    try {
        readBundleManifests(GetParam().bytes);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

// Cutting the archive 40 bytes after its start loses the end record, so the reader answers as if
// there were no archive.
INSTANTIATE_TEST_SUITE_P(
    Cases, BundleArchiveRefuses,
    ::testing::Values(
        BadFile {"empty file", "", "no resource archive"},
        BadFile {"library without archive", library, "no resource archive"},
        BadFile {"archive cut at the end", withManifest("b", "{}").substr(0, library.size() + 40),
                 "no resource archive"},
        BadFile {"archive cut at the front", truncatedFront(), "truncated"},
        BadFile {"damaged central directory", damagedDirectory(), "damaged"},
        BadFile {"damaged entry data", damagedData(), "b/manifest.json"},
        BadFile {"no manifest", library + fixture::makeZip({{"b/other.json", "{}"}}), "holds no"},
        BadFile {"manifest at the top level", library + fixture::makeZip({{"manifest.json", "{}"}}), "holds no"},
        BadFile {"manifest not JSON", withManifest("b", "{\"bundle.symbolic_name\": "),
                 "b/manifest.json: not valid JSON"},
        BadFile {"manifest not an object", withManifest("b", "[1]"), "must be a JSON object"},
        BadFile {"entry claiming more than its data holds", claimingMoreThanItHolds(),
                 "b/manifest.json: cannot be inflated: its data ends after 29 bytes, its entry claims 3000000"},
        BadFile {"no symbolic name", withManifest("b", "{}"), "\"bundle.symbolic_name\" is missing"},
        BadFile {"symbolic name not text", withManifest("b", R"({"bundle.symbolic_name": 3})"), "not a text"},
        BadFile {"symbolic name not its directory", withManifest("b", R"({"bundle.symbolic_name": "c"})"),
                 "is not the name of its directory"},
        BadFile {"object nested too deep",
                 withManifest("b", "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}"),
                 "nested more than"}),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.why)) {
            // gtest takes letters, digits and underscores in test names, so the reasons must stay
            // distinct after this replacement. The cast is needed because isalnum is undefined for
            // negative values.
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        return name;
    });

} // namespace
