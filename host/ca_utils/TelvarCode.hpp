#pragma once

#include "host/alm/Artifact.hpp"

#include <string>

namespace metric::ca_utils {

// Returns the TELVAR code the artifact database holds for `artifact`, a
// function or method artifact. Throws std::invalid_argument when `artifact`
// is empty and std::runtime_error, naming the artifact, when the database
// holds no code for it (an empty code text is returned as it is).
std::u16string getTELVARCode(const alm::Artifact& artifact);

} // namespace metric::ca_utils
