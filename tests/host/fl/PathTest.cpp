// The POSIX path helpers: the native form with and without normalization, and the stem.
#include "host/fl/filesystem/Path.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using fl::filesystem::detail::extract_stem;
using fl::filesystem::detail::make_native_form;

// Shared by both suites below: `expected` is the normalized path in one and the stem in the other.
struct PathCase {
    const char* why;
    std::u16string path;
    std::u16string expected;
};

// GoogleTest prints a row through this operator, so a failure shows the reason for the case.
std::ostream& operator<<(std::ostream& os, const PathCase& c)
{
    return os << c.why;
}

class NativeForm : public testing::TestWithParam<PathCase> { };

TEST_P(NativeForm, NormalizesLexically)
{
    EXPECT_EQ(make_native_form(GetParam().path, true), GetParam().expected);
}

// Runs over the same rows but compares with the input, so `expected` plays no part here.
TEST_P(NativeForm, WithoutTheFlagKeepsThePath)
{
    EXPECT_EQ(make_native_form(GetParam().path, false), GetParam().path);
}

// Normalization works on the text alone. "./a/./b/" loses its dot components and last slash,
// giving "a/b", but "a/../b" stays, since `a` could be a symbolic link and dropping the pair could
// name another file. Two leading slashes stay because POSIX lets them have a meaning of their own;
// three or more count as one.
INSTANTIATE_TEST_SUITE_P(
    Path, NativeForm,
    testing::Values(PathCase {"empty stays empty", u"", u""},
                    PathCase {"already canonical", u"/models/plant.qdm", u"/models/plant.qdm"},
                    PathCase {"repeated separators", u"a//b///c", u"a/b/c"},
                    PathCase {"dot components and a trailing slash", u"./a/./b/", u"a/b"},
                    PathCase {"dot-dot is kept", u"a/../b", u"a/../b"}, PathCase {"root alone", u"///", u"/"},
                    PathCase {"exactly two leading slashes stay", u"//net/x", u"//net/x"},
                    PathCase {"nothing left is the current folder", u"././/", u"."},
                    PathCase {"backslash is a file-name character", u"C:\\m\\a.qdm", u"C:\\m\\a.qdm"}));

TEST(Path, NativeFormRejectsNul)
{
    // The explicit length keeps the NUL and the "b"; without it the string would end at "a" and
    // nothing would be refused.
    const std::u16string path(u"a\0b", 3);
    // The NUL is refused with either flag, so the check does not depend on normalization.
    for (const bool normalize : {true, false}) {
        try {
            make_native_form(path, normalize);
            FAIL() << "accepted a NUL";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "make_native_form: the path holds a NUL character at offset 1");
        }
    }
}

class Stem : public testing::TestWithParam<PathCase> { };

TEST_P(Stem, IsTheLastComponentWithoutItsLastExtension)
{
    EXPECT_EQ(extract_stem(GetParam().path), GetParam().expected);
}

// "a/b.c//" first loses its slashes, then the folder, then ".c", leaving "b". The dot is sought in
// the last component alone, or "v1.2/plant" would be cut at the folder. Cutting ".." at its last
// dot would leave ".", so it is kept whole.
INSTANTIATE_TEST_SUITE_P(
    Path, Stem,
    testing::Values(PathCase {"empty path", u"", u""},
                    PathCase {"directories and an extension", u"/home/u/models/plant.qdm", u"plant"},
                    PathCase {"only the last extension goes", u"lib/a.tar.gz", u"a.tar"},
                    PathCase {"no extension", u"dir/Makefile", u"Makefile"},
                    PathCase {"a leading dot is no extension", u"/etc/.profile", u".profile"},
                    PathCase {"a trailing dot is an empty extension", u"x/file.", u"file"},
                    PathCase {"trailing slashes are ignored", u"a/b.c//", u"b"}, PathCase {"root", u"/", u""},
                    PathCase {"dot-dot is its own stem", u"a/..", u".."},
                    PathCase {"a dot in a folder name is not the extension", u"v1.2/plant", u"plant"},
                    PathCase {"backslashes do not separate", u"C:\\m\\a.qdm", u"C:\\m\\a"},
                    PathCase {"non-ASCII names", u"/d/\u00e9t\u00e9.qdm", u"\u00e9t\u00e9"}));

} // namespace
