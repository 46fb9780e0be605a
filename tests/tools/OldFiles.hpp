#pragma once

// The picture and the page that an earlier run left in a scratch directory,
// and what every later run must leave of them unless it completes.

#include "tests/tools/DashboardProcess.hpp"

#include <string>
#include <vector>

namespace qdtest {

class OldFiles {
public:
    // `others` are the names of the other files the test keeps beside them.
    explicit OldFiles(const Scratch& scratch, std::vector<std::string> others = {});

    const std::string& picture() const { return picture_; }
    const std::string& page() const { return page_; }

    // Both hold their old bytes, and no temporary is left beside them.
    void expectUnchanged(const std::string& why) const;
    // Both replaced by a run's, and no temporary left beside them.
    void expectReplaced(const std::string& why) const;
    void expectNothingBeside(const std::string& why) const;

private:
    std::string picture_;
    std::string page_;
    std::vector<std::string> names_;
    const Scratch& scratch_;
};

} // namespace qdtest
