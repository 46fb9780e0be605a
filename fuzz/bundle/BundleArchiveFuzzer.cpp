// Any bytes given as a bundle library file: the reader returns manifests or
// throws std::runtime_error, and never crashes.

#include "BundleArchive.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& manifest : cppmicroservices::detail::readBundleManifests(file)) {
            (void)manifest.headers.size();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
