/*
 * Plants two known files in a scratch directory and later checks that both kept their bytes or
 * that both were replaced. Either check also compares the directory's listing with the names fixed
 * at construction, so an extra or missing file fails it.
 */
#include "tests/tools/OldFiles.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace qdtest {
namespace {

const std::string oldPicture = "digraph old { a -> b; }\n";
// The lower-case doctype keeps this page from matching the "<!DOCTYPE html>" prefix that
// expectReplaced looks for.
const std::string oldPage = "<!doctype html><p>the old page</p>\n";

} // namespace

OldFiles::OldFiles(const Scratch& scratch, std::vector<std::string> others)
    : picture_(scratch.write("plant.dot", oldPicture)),
      page_(scratch.write("run.html", oldPage)),
      names_(std::move(others)),
      scratch_(scratch)
{
    ::chmod(picture_.c_str(), 0640);
    names_.insert(names_.end(), {"plant.dot", "run.html"});
    std::sort(names_.begin(), names_.end());
}

void OldFiles::expectUnchanged(const std::string& why) const
{
    EXPECT_EQ(readFile(picture_), oldPicture) << why;
    EXPECT_EQ(readFile(page_), oldPage) << why;
    expectNothingBeside(why);
}

void OldFiles::expectReplaced(const std::string& why) const
{
    EXPECT_EQ(readFile(picture_).rfind("digraph", 0), 0U) << why;
    // The old picture starts with "digraph" too, so the prefix alone would not show a replacement.
    EXPECT_NE(readFile(picture_), oldPicture) << why;
    EXPECT_EQ(readFile(page_).rfind("<!DOCTYPE html>", 0), 0U) << why;
    EXPECT_NE(readFile(page_), oldPage) << why;
    expectNothingBeside(why);
}

void OldFiles::expectNothingBeside(const std::string& why) const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.file(""))) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, names_) << why;
}

} // namespace qdtest
