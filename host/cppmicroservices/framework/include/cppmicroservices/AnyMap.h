#pragma once

#include "cppmicroservices/Any.h"

#include <map>
#include <string>

namespace cppmicroservices {

// A manifest object: text keys to values, nested objects being AnyMaps again.
using AnyMap = std::map<std::string, Any>;

} // namespace cppmicroservices
