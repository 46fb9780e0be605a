/*
 * Builds script keys by plain concatenation, so that stem "plant" and address "c1" give
 * "plant:c1".
 */
#include "dashboard/model/ScriptKey.hpp"

#include "host/fl/filesystem/Path.hpp"

namespace qddash {

std::u16string scriptKey(const std::u16string& stem, const std::u16string& address)
{
    std::u16string key;
    key.reserve(stem.size() + 1 + address.size());
    key += stem;
    key += u':';
    key += address;
    return key;
}

std::u16string scriptStem(const std::u16string& parentAddress)
{
    // An empty address skips the conversion to native form and goes to extract_stem unchanged.
    return fl::filesystem::detail::extract_stem(
        parentAddress.empty() ? parentAddress : fl::filesystem::detail::make_native_form(parentAddress, true));
}

} // namespace qddash
