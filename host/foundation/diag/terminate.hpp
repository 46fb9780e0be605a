#pragma once

// Whether diagnostic assertions are active in this process (on unless turned
// off by foundation::core::diag::setAssertionsActive).
bool fl_diag_terminate();

namespace foundation::core::diag {

// Reports a failed condition on standard error and ends the process.
[[noreturn]] void terminate(const char* condition, const char* file, int line, const char* function);

void setAssertionsActive(bool active);

} // namespace foundation::core::diag
