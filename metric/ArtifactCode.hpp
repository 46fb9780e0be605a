#pragma once

#include "host/alm/Artifact.hpp"

#include <string>

namespace metric {

// Returns the TELVAR code of `artifact`, the first artifact of a code metric.
// Functions and methods ("m_func", "m_method", compared whole and
// case-sensitively) are read by the host's code-analysis utilities; the code
// of any other artifact is the script the interpreter function
// "metric.internal.getPVScript" gives for "<stem of the parent's address>:<address>".
// An artifact of another type without a parent artifact throws
// std::invalid_argument and the interpreter is not called: without the file
// that holds it the element cannot be named. Everything else the host or the
// interpreter throws passes unchanged.
std::u16string getArtifactCode(const alm::Artifact& artifact);

} // namespace metric
