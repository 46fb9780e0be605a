#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qddash {

// A place in a text as messages name it, "LINE:COLUMN".
struct SourcePosition {
    std::size_t line = 1;
    std::size_t column = 1;

    std::string text() const { return std::to_string(line) + ":" + std::to_string(column); }
};

// The lines and columns of places in a text, both from 1, as clang counts
// them: a line ends at a line feed, a carriage return and a line feed, or a
// carriage return alone; a column is one more than the bytes before the
// place on its line (a tab is one column, a character of several bytes as
// many). Counted only when asked, on from the place asked before.
class SourcePositions {
public:
    explicit SourcePositions(std::string_view text) : text_(text) { }

    // The place of the byte at `offset` (the text's end beyond it). Places
    // asked in file order cost one pass over the text in all.
    SourcePosition at(std::size_t offset);

private:
    std::string_view text_;
    std::size_t counted_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStart_ = 0;
};

} // namespace qddash
