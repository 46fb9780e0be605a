#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qddash {

// The faults a reader found in a text, each at the byte where it stands,
// listed as "FILE:LINE:COLUMN: message" (SourcePositions). Only the first
// `shown` in file order are kept (their messages made only when kept), the
// rest counted, so that a file of a million faults costs no more than one
// of twenty; positions are counted only when the faults are listed.
class FaultList {
public:
    static constexpr std::size_t shown = 20;

    // `kind` names what is listed ("fault", or "warning", which each line
    // then says after its position).
    explicit FaultList(std::string fileName, std::string kind = "fault")
        : fileName_(std::move(fileName)), kind_(std::move(kind))
    {
    }

    // The fault at byte `offset`; `describe()` gives its message and is
    // called only when the fault is kept.
    template <typename Describe>
    void add(std::size_t offset, const Describe& describe)
    {
        if (kept_.size() < shown || offset < kept_.back().offset) {
            keep(Fault {offset, describe()});
        } else {
            ++dropped_;
        }
    }

    // The fault at `offset` where reading ended (a syntax fault): listed
    // after the others, as it comes after them in the file.
    void addLast(std::size_t offset, std::string message);

    bool empty() const { return kept_.empty() && !last_; }
    bool hasLast() const { return last_.has_value(); }

    // The faults, one a line, positions counted in `text`, then how many
    // more there were.
    std::vector<std::string> lines(std::string_view text) const;
    // The lines as one text, a line feed between two.
    std::string message(std::string_view text) const;

    const std::string& getFileName() const { return fileName_; }

private:
    struct Fault {
        std::size_t offset;
        std::string message;
    };

    void keep(Fault fault);

    std::string fileName_;
    std::string kind_;
    // In file order.
    std::vector<Fault> kept_;
    std::size_t dropped_ = 0;
    std::optional<Fault> last_;
};

} // namespace qddash
