#pragma once

#include <string>

namespace cppmicroservices::Constants {

// Service property: the interface names a service is registered under.
inline const std::string OBJECTCLASS = "objectclass";
// Service property: the registry's number for the service.
inline const std::string SERVICE_ID = "service.id";
// Service property: preference among services of one interface, higher first.
inline const std::string SERVICE_RANKING = "service.ranking";
// Service property: who shares a service object. A registered object is
// shared by all ("singleton"); a service factory makes one per bundle
// ("bundle") unless the registrant says otherwise.
inline const std::string SERVICE_SCOPE = "service.scope";
inline const std::string SCOPE_SINGLETON = "singleton";
inline const std::string SCOPE_BUNDLE = "bundle";
inline const std::string SCOPE_PROTOTYPE = "prototype";
// Manifest keys.
inline const std::string BUNDLE_SYMBOLICNAME = "bundle.symbolic_name";
inline const std::string BUNDLE_ACTIVATOR = "bundle.activator";
inline const std::string BUNDLE_VERSION = "bundle.version";
inline const std::string BUNDLE_NAME = "bundle.name";

} // namespace cppmicroservices::Constants
