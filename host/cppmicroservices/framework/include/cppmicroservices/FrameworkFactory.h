#pragma once

#include "cppmicroservices/Any.h"
#include "cppmicroservices/Framework.h"

#include <ostream>
#include <string>
#include <unordered_map>

namespace cppmicroservices {

using FrameworkConfiguration = std::unordered_map<std::string, Any>;

class US_Framework_EXPORT FrameworkFactory {
public:
    // A new framework, not yet started. Diagnostics of the framework (a
    // service factory that failed, a listener that threw while a bundle
    // stopped) go to `logger`, or to std::cerr when it is null.
    Framework NewFramework(const FrameworkConfiguration& configuration = FrameworkConfiguration(),
                           std::ostream* logger = nullptr);
};

} // namespace cppmicroservices
