#pragma once

namespace cppmicroservices::Constants {

// Service property: the interface names a service is registered under.
inline constexpr const char* OBJECTCLASS = "objectclass";
// Service property: the registry's number for the service.
inline constexpr const char* SERVICE_ID = "service.id";
// Service property: preference among services of one interface, higher first.
inline constexpr const char* SERVICE_RANKING = "service.ranking";
// Manifest keys.
inline constexpr const char* BUNDLE_SYMBOLICNAME = "bundle.symbolic_name";
inline constexpr const char* BUNDLE_ACTIVATOR = "bundle.activator";

} // namespace cppmicroservices::Constants
