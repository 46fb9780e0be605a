#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qddash {

// The metrics a run makes, in order: those asked for (each once; all that
// the bundle publishes when none is), then the hierarchy metrics that a
// picture or page needs and nobody asked for. Those feed only the picture:
// the report takes their errors alone.
class MetricSelection {
public:
    // `asked` by name, out of `published`; `drawsPicture` when a picture or
    // a page is written. Throws a settings error for a metric not published,
    // with suggestedMetric().
    MetricSelection(const std::vector<std::string>& asked, const std::vector<std::string>& published,
                    bool drawsPicture);

    std::size_t size() const { return ids_.size(); }
    const std::string& getID(std::size_t index) const { return ids_[index]; }
    // Whether run `index` is made for the picture alone.
    bool isPictureOnly(std::size_t index) const { return index >= reported_; }
    // Whether run `index` was asked for by name.
    bool isNamed(std::size_t index) const { return named_ && !isPictureOnly(index); }
    // Whether `id`'s results are reported.
    bool reports(std::string_view id) const;

private:
    std::vector<std::string> ids_;
    std::size_t reported_ = 0;
    bool named_ = false;
};

// The end of a message about `id`, which `published` does not hold: the
// nearest published identifier as a suggestion, or all of them where none
// is near.
std::string suggestedMetric(std::string_view id, const std::vector<std::string>& published);

} // namespace qddash
