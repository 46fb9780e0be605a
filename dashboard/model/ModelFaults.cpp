/*
 * Keeps the faults with the lowest offsets in a sorted list of bounded length and makes text of
 * them only on request. The header's add decides whether a fault goes to keep or is merely
 * counted. lines can then find all positions in a single forward walk, because the list is sorted,
 * and raise joins its result into one exception.
 */
#include "dashboard/model/ModelFaults.hpp"

#include "dashboard/model/ModelDescription.hpp"
#include "dashboard/model/ModelText.hpp"

#include <algorithm>

namespace qddash {

void ModelFaults::addSyntax(const std::string& position, const std::string& message)
{
    // The offset 0 is a filler: lines prints the position text instead. A second call replaces the
    // first fault.
    syntax_ = Fault {0, position, message};
}

void ModelFaults::keep(Fault fault)
{
    // After the last fault of equal offset, so that file order and the
    // order of finding agree where they can.
    const auto at = std::upper_bound(kept_.begin(), kept_.end(), fault.offset,
                                     [](std::size_t offset, const Fault& f) { return offset < f.offset; });
    kept_.insert(at, std::move(fault));
    // With 20 kept, the insertion makes 21 and the last in file order goes, counted like those add
    // turned away.
    if (kept_.size() > shown) {
        kept_.pop_back();
        ++dropped_;
    }
}

std::vector<std::string> ModelFaults::lines(const ModelText& text) const
{
    const std::string label = kind_ == "fault" ? "" : kind_ + ": ";
    std::vector<std::string> lines;
    // Lines and columns (characters, not bytes) in one pass up to the last
    // fault.
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t at = 0;
    for (const Fault& f : kept_) {
        const std::size_t end = std::min(f.offset, text.size());
        // `at`, `line` and `column` carry over from fault to fault, so equal offsets give equal
        // positions. A two-byte character moves the column once: after "{", a newline, two spaces
        // and "é", offset 6 is 2:4.
        for (; at < end; ++at) {
            const auto c = static_cast<unsigned char>(text.data()[at]);
            if (c == '\n') {
                ++line;
                column = 1;
            } else if ((c & 0xC0U) != 0x80U) {
                ++column;
            }
        }
        lines.push_back(fileName_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + label
                        + f.message);
    }
    if (dropped_ > 0) {
        lines.push_back(fileName_ + ": " + std::to_string(dropped_) + " more " + kind_ + (dropped_ == 1 ? "" : "s"));
    }
    if (syntax_) {
        lines.push_back(fileName_ + ":" + syntax_->position + ": " + syntax_->message);
    }
    return lines;
}

void ModelFaults::raise(const ModelText& text) const
{
    if (empty()) {
        return;
    }
    std::string message;
    for (const std::string& line : lines(text)) {
        message += (message.empty() ? "" : "\n") + line;
    }
    throw ModelError(message);
}

} // namespace qddash
