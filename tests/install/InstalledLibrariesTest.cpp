// Every shared library the package installs: a versioned soname, and run
// paths that name no directory of the build tree.

#include "loader/ElfImage.hpp"
#include "loader/FileReader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Walks the installed library directory, parses each real shared object with ElfImage, and checks
// its soname, file name and run path. The sonames found are collected in a set, which must finally
// contain the listed libraries, so an empty directory fails too.
TEST(InstalledLibraries, HaveVersionedSonamesAndRelocatableRunPaths)
{
    const fs::path libraries = fs::path(QD_INSTALL_PREFIX) / QD_INSTALL_LIBDIR;
    std::set<std::string> seen;
    for (const fs::directory_entry& entry : fs::directory_iterator(libraries)) {
        // is_regular_file() follows links, so symlinks are excluded separately; a library is then
        // examined once, under its real file.
        if (entry.is_symlink() || !entry.is_regular_file() || entry.path().string().find(".so") == std::string::npos) {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        const qd::loader::FileReader file(entry.path().string());
        const qd::loader::ElfImage image = qd::loader::ElfImage::read(file, file.size());

        EXPECT_TRUE(std::regex_match(image.soname(), std::regex(R"(lib[A-Za-z0-9_]+\.so\.[0-9]+)"))) << image.soname();
        // rfind() with position 0 is a prefix test: a file name may add further version numbers
        // after the soname.
        EXPECT_EQ(entry.path().filename().string().rfind(image.soname(), 0), 0U) << image.soname();
        EXPECT_TRUE(fs::is_symlink(libraries / image.soname()) || fs::exists(libraries / image.soname()));
        EXPECT_EQ(image.runpath().find(QD_BUILD_DIR), std::string::npos) << image.runpath();
        // The dynamic linker replaces $ORIGIN with the library's own directory, which keeps the
        // installed tree movable.
        EXPECT_EQ(image.runpath().rfind("$ORIGIN", 0), 0U) << image.runpath();
        seen.insert(image.soname());
    }
    for (const char* expected : {"libqdhost_metric.so.1", "libqdhost_interpreter.so.1", "libqdhost_foundation.so.1",
                                 "libcvdashboard_qd_algorithm_factory.so.1"}) {
        EXPECT_EQ(seen.count(expected), 1U) << expected;
    }
}

} // namespace
