// A bundle's library file as checked before loading: the built bundle, and
// copies that are damaged or built for the other framework.

#include "loader/BundleFile.hpp"
#include "loader/ElfImage.hpp"
#include "loader/FileReader.hpp"
#include "support/ForeignBundle.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using qd::loader::BundleFile;
using qd::loader::ElfImage;
using qd::loader::Framework;

// Runs BundleFile::check() on the built bundle and on altered copies written to a scratch
// directory. The fixture reads the bundle for each test and takes from check() the offset where
// the library ends; library() and archive() split the bytes there, so a test can damage one part
// and put the other back. refusalOf() writes such a copy and returns the error text. This constant
// is the framework the host claims to run on, and the expected dependency names are chosen by the
// same switch.
constexpr Framework host = QD_REAL_FRAMEWORK ? Framework::CppMicroServices : Framework::Own;

// Returns the raw bytes, with no newline translation. A file that cannot be opened gives an empty
// string, not an error.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Callers pass the length of the library part, not of the file, since an archive follows it.
ElfImage imageOf(const std::string& path, std::uint64_t size)
{
    return ElfImage::read(qd::loader::FileReader(path), size);
}

class BundleFileCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // directory, which TearDown() deletes.
        dir_ = fs::path(::testing::TempDir()) / ("qd_bundle_file_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        bundle_ = readFile(QD_BUNDLE_PATH);
        // If the built bundle itself is refused, the exception ends SetUp() and the test body does
        // not run.
        library_ = BundleFile::check(QD_BUNDLE_PATH, host).libraryBytes();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = dir_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed on to be read.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // The check's message for the file `bytes`, or "" when it passes.
    std::string refusalOf(const std::string& name, const std::string& bytes)
    {
        try {
            BundleFile::check(write(name, bytes), host);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    std::string archive() const { return bundle_.substr(library_); }
    std::string library() const { return bundle_.substr(0, library_); }

    fs::path dir_;
    std::string bundle_;
    // Length of the library in bytes, and so also the offset of the archive's first byte.
    std::uint64_t library_ = 0;
};

TEST_F(BundleFileCheck, BuiltBundleIsALibraryOfThisFrameworkWithItsArchiveAppended)
{
    const BundleFile file = BundleFile::check(QD_BUNDLE_PATH, host);
    EXPECT_EQ(file.path(), fs::canonical(QD_BUNDLE_PATH).string());
    EXPECT_LT(file.libraryBytes(), bundle_.size());
    EXPECT_EQ(bundle_.compare(file.libraryBytes(), 4, "PK\x03\x04"), 0); // a ZIP's first entry follows the library

    const ElfImage image = imageOf(file.path(), file.libraryBytes());
    EXPECT_EQ(image.soname(), "libcvdashboard_qd_algorithm_factory.so.1");
    const std::string library = QD_REAL_FRAMEWORK ? "libusServiceComponent.so" : "libqdus_servicecomponent.so.1";
    // A prefix match, so that a version suffix after the name is accepted.
    EXPECT_TRUE(std::any_of(image.needed().begin(), image.needed().end(),
                            [&](const std::string& name) { return name.rfind(library, 0) == 0; }));
}

TEST_F(BundleFileCheck, RefusesFilesThatCannotBeLoadedSayingWhy)
{
    struct Case {
        const char* why;
        std::string bytes;
        const char* message;
    };
    std::string wrongClass = bundle_;
    wrongClass[4] = 1; // ELFCLASS32
    // The rows get further into the file step by step. The text row is padded past the 64 bytes of
    // a 64-bit ELF header, so that its content is refused and not its length. Cutting at 65536
    // bytes removes part of a loadable segment, while cutting the last 64 bytes leaves the
    // segments whole and damages the section headers behind them.
    const Case cases[] = {
        {"empty", "", "too few for an ELF header"},
        {"text", "not a library at all, but long enough to hold an ELF header: " + std::string(64, '.'),
         "does not begin with an ELF header"},
        {"text with an archive", std::string(100, 'x') + archive(), "does not begin with an ELF header"},
        {"32-bit", wrongClass, "not a loadable library for this machine"},
        {"only the ELF header", bundle_.substr(0, 64), "program headers lie outside"},
        {"library cut within its segments, archive put back", library().substr(0, std::size_t {65536}) + archive(),
         "the library is damaged or cut short: a loadable segment reaches byte"},
        {"library cut by a few bytes, archive put back", library().substr(0, library_ - 64) + archive(),
         "the library is damaged or cut short: its section headers lie outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string message = refusalOf("bad.so", c.bytes);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST_F(BundleFileCheck, RefusesABundleBuiltForTheOtherFramework)
{
    const std::string message = refusalOf("other.so", qdtest::builtForTheOtherFramework(bundle_, QD_REAL_FRAMEWORK));
    // The dependency that gives the altered bundle away: a host on the real framework has to name
    // the other one's library, and the reverse.
    const std::string theirs = QD_REAL_FRAMEWORK ? "libqdus_framework.so.1" : "libusServiceComponent.so";
    EXPECT_NE(
        message.find(std::string("the bundle was built for ")
                     + BundleFile::frameworkName(QD_REAL_FRAMEWORK ? Framework::Own : Framework::CppMicroServices)),
        std::string::npos)
        << message;
    EXPECT_NE(message.find("(it needs " + theirs + ")"), std::string::npos) << message;
    EXPECT_NE(message.find(std::string("this host runs on ") + BundleFile::frameworkName(host)), std::string::npos)
        << message;
}

TEST_F(BundleFileCheck, NamesTheFileSystemsErrors)
{
    // Takes a path as it stands, because refusalOf() would create the file first. The messages are
    // compared whole here, not by fragment.
    const auto refusal = [](const std::string& path) {
        try {
            BundleFile::check(path, host);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(refusal((dir_ / "absent.so").string()), "No such file or directory");
    EXPECT_EQ(refusal(dir_.string()), "not a regular file");
}

} // namespace
