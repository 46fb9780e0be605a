#pragma once

namespace cppmicroservices {
class BundleContextPrivate;
} // namespace cppmicroservices

namespace metric::bundle {

// The bundle context the framework last handed to this library, or null.
cppmicroservices::BundleContextPrivate* currentBundleContext();

} // namespace metric::bundle
