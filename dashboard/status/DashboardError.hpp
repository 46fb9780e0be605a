#pragma once

#include "dashboard/status/ExitStatus.hpp"

#include <stdexcept>
#include <string>

namespace qddash {

// What kind of fault a DashboardError is; errorEnding() says how each ends
// the program.
enum class ErrorCategory {
    // A command line the program cannot follow, or a request for what is
    // not there (a run, a metric, a label no stored run has).
    Usage,
    // A run's settings that do not fit together or name what the bundle
    // does not publish.
    Settings,
    // An invalid model description, or one that cannot be read.
    Model,
    // A limits file or limit that cannot be used.
    Limits,
    // The algorithm service could not be had from the bundle.
    Service,
    // A store that could not be opened, read or written.
    Store,
    // An output that could not be written: standard output or a file.
    Output,
};

// The error that stops the program, of any category. The message, in the
// program's words, names what was wrong and where: a model's each fault as
// "FILE:LINE:COLUMN: ...", a store by its name with a URI's password
// masked, an output by its file and the system's reason. "A store error"
// in the comments here is one of category Store, and so for each category.
class DashboardError : public std::runtime_error {
public:
    DashboardError(ErrorCategory category, const std::string& message);

    ErrorCategory getCategory() const { return category_; }

private:
    ErrorCategory category_;
};

// How an error of one category ends the program.
struct ErrorEnding {
    ErrorCategory category;
    ExitStatus status;
    // Whether its message begins with the file at fault, as compilers'
    // do, rather than with the program's name.
    bool namesItsFile;
};

// The ending of an error of `category`.
const ErrorEnding& errorEnding(ErrorCategory category);

} // namespace qddash
