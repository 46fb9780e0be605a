#pragma once

#include <stdexcept>

namespace qddash {

// A store could not be opened, read or written; the message names the store
// (a URI with its password masked) and the reason.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qddash
