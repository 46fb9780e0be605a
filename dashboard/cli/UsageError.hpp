#pragma once

#include <stdexcept>

namespace qddash {

// A command line the program cannot follow. The message, one line in the
// program's words, says what was wrong and what is expected.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qddash
