#pragma once

#include <ostream>

namespace qddash {

// The frame of a dashboard page: one self-contained HTML file rendered by
// the page's own script from two JSON blocks, a small summary and then the
// detail. The script stands between them, so that it draws the summary
// while the browser still reads the detail. The frame holds no model
// text; its policy lets only that script run and loads nothing.
class PageDocument {
public:
    explicit PageDocument(std::ostream& out);

    // Writes everything up to the summary block's content; the caller writes
    // the block's one JSON value, each text through pageJsonString.
    void beginSummary();
    // Ends the summary block and writes the script and the opening of the
    // detail block, whose one JSON value the caller writes next.
    void beginDetail();
    // Ends the detail block and the page.
    void end();

private:
    std::ostream& out_;
};

} // namespace qddash
