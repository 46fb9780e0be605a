#pragma once

#include <cppmicroservices/AnyMap.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::scrimpl {

// One component as its bundle's manifest declares it.
struct ComponentMetadata {
    std::string name;
    std::string implementationClass;
    std::vector<std::string> interfaces;
    std::unordered_map<std::string, Any> properties;
    // Created when its bundle starts rather than on the first GetService.
    bool immediate = false;
};

// The components of a manifest's "scr" record. Throws std::runtime_error
// naming the key that is missing or wrong, and refuses what this runtime
// does not do (references, scopes other than "singleton").
std::vector<ComponentMetadata> parseComponents(const Any& scr);

} // namespace cppmicroservices::scrimpl
