#pragma once

#include <string>

// Path helpers of the host's filesystem library, following POSIX rules: '/'
// is the only separator and every other code unit, '\' included, belongs to
// a file name.
namespace fl::filesystem::detail {

// Returns `path` in the platform's native form. The separator is already
// native on POSIX, so with `normalize` false the text comes back unchanged.
// With `normalize` true it is also made lexically canonical: runs of '/'
// become one (a leading "//" stays, POSIX leaves its meaning to the
// platform), "." components and a trailing '/' are dropped, and ".." is kept
// because removing it lexically is wrong across symbolic links. A path that
// normalizes to nothing becomes ".". Throws std::invalid_argument, naming the
// offset, when `path` holds a NUL code unit, which no native path can hold.
std::u16string make_native_form(const std::u16string& path, bool normalize);

// Returns the stem of `path`: its last component (trailing '/' ignored)
// without its last extension. The extension starts at the last '.' that is
// not the component's first code unit, so ".profile" has no extension and
// "a.tar.gz" has the stem "a.tar"; "." and ".." are their own stems. The
// empty path and "/" have the empty stem.
std::u16string extract_stem(const std::u16string& path);

} // namespace fl::filesystem::detail
