/*
 * Parses, prints and orders versions of up to three numbers and a qualifier. Text goes through the
 * string constructor, which has parseNumber check each numeric part and throws
 * std::invalid_argument on bad input. The undefined version is marked by a flag that ToString and
 * operator== heed but Compare does not.
 */
#include "cppmicroservices/BundleVersion.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

namespace cppmicroservices {
namespace {

unsigned int parseNumber(const std::string& part, const std::string& whole)
{
    // Nine digits at most, so the largest value, 999999999, fits a 32-bit unsigned int and stoul
    // cannot overflow. Signs and spaces, which stoul alone would accept, are refused.
    if (part.empty() || part.size() > 9
        || !std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        throw std::invalid_argument("\"" + whole + "\" is not a version: \"" + part + "\" is not a number");
    }
    return static_cast<unsigned int>(std::stoul(part));
}

} // namespace

BundleVersion::BundleVersion(bool undefined) : undefined_(undefined)
{
}

BundleVersion::BundleVersion(unsigned int majorVersion, unsigned int minorVersion, unsigned int microVersion,
                             std::string qualifier)
    : major_(majorVersion), minor_(minorVersion), micro_(microVersion), qualifier_(std::move(qualifier))
{
}

BundleVersion::BundleVersion(const std::string& version)
{
    unsigned int* const numbers[] = {&major_, &minor_, &micro_};
    std::size_t begin = 0;
    for (unsigned int* number : numbers) {
        // Without a further dot the count passed to substr is larger than what remains, and substr
        // cuts it to the end of the string. "1.2" therefore sets two numbers and returns, leaving
        // micro_ at its initial value.
        const std::size_t dot = version.find('.', begin);
        *number = parseNumber(version.substr(begin, dot - begin), version);
        if (dot == std::string::npos) {
            return;
        }
        begin = dot + 1;
    }
    // Everything after the third dot is the qualifier, further dots included: "1.2.3.a.b" gives
    // "a.b", while "1.2.3." is refused.
    qualifier_ = version.substr(begin);
    if (qualifier_.empty()) {
        throw std::invalid_argument("\"" + version + "\" is not a version: its qualifier is empty");
    }
}

BundleVersion BundleVersion::EmptyVersion()
{
    return BundleVersion(0, 0, 0);
}

BundleVersion BundleVersion::UndefinedVersion()
{
    return BundleVersion(true);
}

BundleVersion BundleVersion::ParseVersion(const std::string& version)
{
    // The constructor would throw on an empty string, since its first part is not a number.
    return version.empty() ? EmptyVersion() : BundleVersion(version);
}

std::string BundleVersion::ToString() const
{
    if (undefined_) {
        return "undefined";
    }
    std::string text = std::to_string(major_) + "." + std::to_string(minor_) + "." + std::to_string(micro_);
    return qualifier_.empty() ? text : text + "." + qualifier_;
}

bool BundleVersion::operator==(const BundleVersion& other) const
{
    // Compare ignores the flag, so it is tested here to keep an undefined version from equalling a
    // defined one with the same numbers.
    return undefined_ == other.undefined_ && Compare(other) == 0;
}

int BundleVersion::Compare(const BundleVersion& other) const
{
    if (major_ != other.major_) {
        return major_ < other.major_ ? -1 : 1;
    }
    if (minor_ != other.minor_) {
        return minor_ < other.minor_ ? -1 : 1;
    }
    if (micro_ != other.micro_) {
        return micro_ < other.micro_ ? -1 : 1;
    }
    // Qualifiers are ordered as text: none comes before any other, and "10" comes before "9". Only
    // the sign of the result has a meaning.
    return qualifier_.compare(other.qualifier_);
}

std::ostream& operator<<(std::ostream& os, const BundleVersion& version)
{
    return os << version.ToString();
}

} // namespace cppmicroservices
