#include "dashboard/text/SourcePositions.hpp"

#include <algorithm>

namespace qddash {

SourcePosition SourcePositions::at(std::size_t offset)
{
    offset = std::min(offset, text_.size());
    if (offset < counted_) {
        counted_ = 0;
        line_ = 1;
        lineStart_ = 0;
    }
    for (; counted_ < offset; ++counted_) {
        const char c = text_[counted_];
        // A carriage return before a line feed ends no line: the feed does.
        const bool ends = c == '\n' || (c == '\r' && (counted_ + 1 == text_.size() || text_[counted_ + 1] != '\n'));
        if (ends) {
            ++line_;
            lineStart_ = counted_ + 1;
        }
    }
    return SourcePosition {line_, offset - lineStart_ + 1};
}

} // namespace qddash
