// The host program refuses bundle files that would crash it or load other
// code than the file it checked: exit status 2 and a message naming the file.

#include "support/ForeignBundle.hpp"
#include "tests/tools/DashboardProcess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using qdtest::dashboard;
using qdtest::Outcome;
using qdtest::readFile;
using qdtest::Scratch;

std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8U) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

// Where the built bundle's library ends and its resource archive begins,
// from the archive's end record (without a comment, the file's last bytes).
std::size_t archiveStart(const std::string& bundle)
{
    const std::size_t record = bundle.size() - 22;
    return record - le32(bundle, record + 12) - le32(bundle, record + 16);
}

TEST(DashboardBundle, RefusesDamagedAndForeignBundleFiles)
{
    const Scratch scratch;
    const std::string bundle = readFile(QD_BUNDLE_PATH);
    const std::size_t library = archiveStart(bundle);
    ASSERT_EQ(bundle.compare(library, 4, "PK\x03\x04"), 0);

    const std::string foreign = qdtest::builtForTheOtherFramework(bundle, QD_REAL_FRAMEWORK);

    struct Case {
        const char* why;
        std::string path;
        std::string message;
    } cases[] = {
        {"library cut short, archive put back",
         scratch.write("libcut.so", bundle.substr(0, std::size_t {65536}) + bundle.substr(library)),
         "could not be loaded: the library is damaged or cut short"},
        {"built for the other framework", scratch.write("libforeign.so", foreign),
         std::string("could not be loaded: the bundle was built for ")
             + (QD_REAL_FRAMEWORK ? "the project's own service runtime" : "CppMicroServices")},
    };
    for (const Case& c : cases) {
        for (const char* command : {"list", "run"}) {
            SCOPED_TRACE(std::string(c.why) + ", " + command);
            const Outcome o = dashboard({command, "--bundle", c.path});
            EXPECT_EQ(o.status, 2);
            EXPECT_EQ(o.out, "");
            EXPECT_NE(o.err.find("the algorithm bundle at " + c.path + " " + c.message), std::string::npos) << o.err;
        }
    }
}

TEST(DashboardBundle, BareNameLoadsTheFileInTheWorkingDirectory)
{
    // The working directory holds the bundle; a directory on the library
    // path holds another library of the same name, which a search would load.
    const Scratch scratch;
    const std::string name = fs::path(QD_BUNDLE_PATH).filename().string();
    scratch.write(name, readFile(QD_BUNDLE_PATH));
    const fs::path decoys = fs::path(scratch.file("decoys"));
    fs::create_directories(decoys);
    fs::copy_file(fs::canonical(QD_DS_RUNTIME_PATH), decoys / name);

    const Outcome o = qdtest::runProgram(QD_DASHBOARD_PATH, {"list", "--bundle", name}, "", scratch.file(""),
                                         {"LD_LIBRARY_PATH=" + decoys.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 15) << o.out;
}

} // namespace
