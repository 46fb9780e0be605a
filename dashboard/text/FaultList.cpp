/*
 * Faults may arrive in any order; they are kept sorted by offset and turned into positions only
 * when listed. The fault that ended reading is held apart, so it is neither counted nor pushed out
 * by the limit.
 */
#include "dashboard/text/FaultList.hpp"

#include "dashboard/text/SourcePositions.hpp"

#include <algorithm>

namespace qddash {

void FaultList::addLast(std::size_t offset, std::string message)
{
    // A second call replaces the first fault.
    last_ = Fault {offset, std::move(message)};
}

void FaultList::keep(Fault fault)
{
    // After the last fault of equal offset, so that file order and the
    // order of finding agree where they can.
    const auto at = std::upper_bound(kept_.begin(), kept_.end(), fault.offset,
                                     [](std::size_t offset, const Fault& f) { return offset < f.offset; });
    kept_.insert(at, std::move(fault));
    if (kept_.size() > shown) {
        // With 20 kept, a new earlier fault makes 21; the one furthest into the file goes and is
        // only counted.
        kept_.pop_back();
        ++dropped_;
    }
}

std::vector<std::string> FaultList::lines(std::string_view text) const
{
    const std::string label = kind_ == "fault" ? "" : kind_ + ": ";
    // Shared by all lines, so that ascending offsets continue one count.
    SourcePositions positions(text);
    const auto line
        = [&](const Fault& f) { return fileName_ + ":" + positions.at(f.offset).text() + ": " + label + f.message; };
    std::vector<std::string> lines;
    for (const Fault& f : kept_) {
        lines.push_back(line(f));
    }
    if (dropped_ > 0) {
        lines.push_back(fileName_ + ": " + std::to_string(dropped_) + " more " + kind_ + (dropped_ == 1 ? "" : "s"));
    }
    if (last_) {
        lines.push_back(line(*last_));
    }
    return lines;
}

std::string FaultList::message(std::string_view text) const
{
    std::string message;
    for (const std::string& line : lines(text)) {
        // No line is empty, so an empty message means the first line.
        message += (message.empty() ? "" : "\n") + line;
    }
    return message;
}

} // namespace qddash
