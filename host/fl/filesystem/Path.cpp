/*
 * Normalizes paths and extracts file stems purely as text, without asking the file system. Both
 * functions scan UTF-16 code units for '/' and return new strings.
 */
#include "host/fl/filesystem/Path.hpp"

#include <stdexcept>
#include <string>

namespace fl::filesystem::detail {

std::u16string make_native_form(const std::u16string& path, bool normalize)
{
    const std::size_t nul = path.find(u'\0');
    if (nul != std::u16string::npos) {
        throw std::invalid_argument("make_native_form: the path holds a NUL character at offset "
                                    + std::to_string(nul));
    }
    if (!normalize || path.empty()) {
        return path;
    }
    // Rebuilt component by component: "//a/./b//" keeps its two leading slashes, skips "." and the
    // empty end, and becomes "//a/b".
    std::u16string out;
    out.reserve(path.size());
    std::size_t i = 0;
    if (path[0] == u'/') {
        // Exactly two leading slashes are kept; one, or three and more, make the root.
        const bool two = path.size() >= 2 && path[1] == u'/' && (path.size() == 2 || path[2] != u'/');
        out.append(two ? 2 : 1, u'/');
    }
    while (i < path.size()) {
        while (i < path.size() && path[i] == u'/') {
            ++i;
        }
        const std::size_t start = i;
        while (i < path.size() && path[i] != u'/') {
            ++i;
        }
        const std::size_t length = i - start;
        // The length is zero when only slashes were left, as after a trailing '/'.
        if (length == 0 || (length == 1 && path[start] == u'.')) {
            continue;
        }
        if (!out.empty() && out.back() != u'/') {
            out += u'/';
        }
        out.append(path, start, length);
    }
    if (out.empty()) {
        return std::u16string(1, u'.');
    }
    return out;
}

std::u16string extract_stem(const std::u16string& path)
{
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == u'/') {
        --end;
    }
    // The check for zero keeps `end - 1` from wrapping round. For "/a/b.txt//" `end` is 8 and the
    // slash is at 2, so the name is "b.txt" and the stem "b".
    const std::size_t slash = end == 0 ? std::u16string::npos : path.rfind(u'/', end - 1);
    const std::size_t begin = slash == std::u16string::npos ? 0 : slash + 1;
    std::u16string name = path.substr(begin, end - begin);
    if (name == u"." || name == u"..") {
        return name;
    }
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0) {
        return name;
    }
    return name.substr(0, dot);
}

} // namespace fl::filesystem::detail
