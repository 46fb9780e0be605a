/*
 * Fetches an artifact's code by one of two routes chosen by its type: the code-analysis utilities,
 * or an interpreter function that is given a "stem:address" argument. Only the second route needs
 * the parent artifact, so a missing parent matters only there.
 */
#include "metric/ArtifactCode.hpp"

#include "bridge/InterpreterFunction.hpp"
#include "host/ca_utils/TelvarCode.hpp"
#include "host/fl/filesystem/Path.hpp"
#include "host/foundation/i18n/ustring.hpp"

#include <stdexcept>

namespace metric {
namespace {

bool isReadByCodeAnalysis(const std::string& type)
{
    return type == "m_func" || type == "m_method";
}

// The path of the file that holds `artifact`, in native form; empty when the
// parent's address is empty.
std::u16string parentPath(const alm::Artifact& artifact)
{
    const alm::Artifact parent = artifact->getParentArtifact();
    if (parent.isEmpty()) {
        std::string address;
        try {
            // Converting the address can itself throw std::invalid_argument. Catching that here
            // lets the message about the missing parent still reach the caller, with a placeholder
            // for the address.
            address = "\"" + fl::i18n::ustring_to_utf8(artifact->getAddress()) + "\"";
        } catch (const std::invalid_argument&) {
            address = "(an address that is not valid UTF-16)";
        }
        throw std::invalid_argument("getArtifactCode: artifact " + address + " of type \"" + artifact->getType()
                                    + "\" has no parent artifact, so the file that holds its code is unknown");
    }
    const std::u16string& address = parent->getAddress();
    if (address.empty()) {
        return {};
    }
    return fl::filesystem::detail::make_native_form(address, true);
}

} // namespace

std::u16string getArtifactCode(const alm::Artifact& artifact)
{
    if (isReadByCodeAnalysis(artifact->getType())) {
        return ca_utils::getTELVARCode(artifact);
    }
    // A parent at "/proj/foo.m" and an artifact address of "bar" give the argument "foo:bar".
    std::u16string argument = fl::filesystem::detail::extract_stem(parentPath(artifact));
    argument += u':';
    argument += artifact->getAddress();
    return callInterpreterFunction("metric.internal.getPVScript", argument);
}

} // namespace metric
