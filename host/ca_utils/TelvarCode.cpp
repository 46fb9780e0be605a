#include "host/ca_utils/TelvarCode.hpp"

#include "host/foundation/i18n/ustring.hpp"

#include <stdexcept>

namespace metric::ca_utils {
namespace {

// The address for an error message; an address that is not valid UTF-16 is
// described rather than converted, so the message itself cannot fail.
std::string describeAddress(const std::u16string& address)
{
    try {
        return "\"" + fl::i18n::ustring_to_utf8(address) + "\"";
    } catch (const std::invalid_argument&) {
        return "(an address that is not valid UTF-16)";
    }
}

} // namespace

std::u16string getTELVARCode(const alm::Artifact& artifact)
{
    if (artifact.isEmpty()) {
        throw std::invalid_argument("getTELVARCode: the artifact is empty");
    }
    const std::optional<std::u16string>& code = artifact->getCode();
    if (!code) {
        throw std::runtime_error("getTELVARCode: the artifact database holds no TELVAR code for artifact "
                                 + describeAddress(artifact->getAddress()) + " of type \"" + artifact->getType()
                                 + "\"");
    }
    return *code;
}

} // namespace metric::ca_utils
