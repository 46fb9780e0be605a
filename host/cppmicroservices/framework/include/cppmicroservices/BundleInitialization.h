#pragma once

#include "cppmicroservices/GlobalConfig.h"

namespace cppmicroservices {

// The framework's per-bundle state, handed to a bundle through its
// "_us_set_bundle_context_instance_<symbolic name>" export.
class BundleContextPrivate;

} // namespace cppmicroservices
