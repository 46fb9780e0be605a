#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qddash {

class ModelText;

// The faults found in a model description, each where its value starts in
// the text. Only the first `shown` in file order are kept (their messages
// made only when kept), the rest counted, so that a file of a million faults
// costs no more than one of twenty.
class ModelFaults {
public:
    static constexpr std::size_t shown = 20;

    // `kind` names what is listed ("fault", or "warning", which each line
    // then says after its position).
    explicit ModelFaults(std::string fileName, std::string kind = "fault")
        : fileName_(std::move(fileName)), kind_(std::move(kind))
    {
    }

    // The fault at byte `offset`; `describe()` gives "<json path>: message"
    // and is called only when the fault is kept.
    template <typename Describe>
    void add(std::size_t offset, const Describe& describe)
    {
        if (kept_.size() < shown || offset < kept_.back().offset) {
            keep(Fault {offset, std::string(), describe()});
        } else {
            ++dropped_;
        }
    }

    // The syntax fault at `position` ("LINE:COLUMN") where reading ended:
    // listed after the others, as it comes after them in the file.
    void addSyntax(const std::string& position, const std::string& message);

    bool empty() const { return kept_.empty() && !syntax_; }
    bool hasSyntax() const { return syntax_.has_value(); }

    // The faults, one a line ("FILE:LINE:COLUMN: <json path>: message"),
    // positions counted in `text`, then how many more there were.
    std::vector<std::string> lines(const ModelText& text) const;
    // Raises the ModelError that lists them; does nothing without faults.
    void raise(const ModelText& text) const;

    const std::string& getFileName() const { return fileName_; }

private:
    struct Fault {
        std::size_t offset;
        std::string position;
        std::string message;
    };

    void keep(Fault fault);

    std::string fileName_;
    std::string kind_;
    // In file order.
    std::vector<Fault> kept_;
    std::size_t dropped_ = 0;
    std::optional<Fault> syntax_;
};

} // namespace qddash
