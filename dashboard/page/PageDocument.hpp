#pragma once

#include <ostream>

namespace qddash {

// The frame of a dashboard page: one self-contained HTML file whose data is
// one JSON object in a <script type="application/json"> block, rendered by
// the page's own script. The frame holds no model text; its policy lets
// only that script run and loads nothing from anywhere.
class PageDocument {
public:
    explicit PageDocument(std::ostream& out);

    // Writes everything up to the opening of the data object; the caller
    // then writes the object's members, each text through pageJsonString.
    void begin();
    // Closes the data object and writes the rest of the page.
    void end();

private:
    std::ostream& out_;
};

} // namespace qddash
