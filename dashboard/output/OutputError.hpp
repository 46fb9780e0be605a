#pragma once

#include <stdexcept>
#include <string>

namespace qddash {

// An output that could not be written: standard output or a file. The
// message names it and gives the system's reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qddash
