#pragma once

#include "cppmicroservices/GlobalConfig.h"

#include <ostream>
#include <string>

namespace cppmicroservices {

// A bundle's version, "major.minor.micro.qualifier", from its manifest's
// "bundle.version"; 0.0.0 when the manifest has none.
class US_Framework_EXPORT BundleVersion {
public:
    explicit BundleVersion(bool undefined = false);
    BundleVersion(unsigned int majorVersion, unsigned int minorVersion, unsigned int microVersion,
                  std::string qualifier = std::string());
    // Parses "1", "1.2", "1.2.3" or "1.2.3.qualifier"; throws
    // std::invalid_argument naming the text that is not a version.
    explicit BundleVersion(const std::string& version);
    // Not taken for the bool constructor.
    explicit BundleVersion(const char* version) : BundleVersion(std::string(version)) { }

    static BundleVersion EmptyVersion();
    static BundleVersion UndefinedVersion();
    static BundleVersion ParseVersion(const std::string& version);

    bool IsUndefined() const { return undefined_; }
    unsigned int GetMajor() const { return major_; }
    unsigned int GetMinor() const { return minor_; }
    unsigned int GetMicro() const { return micro_; }
    std::string GetQualifier() const { return qualifier_; }
    std::string ToString() const;

    bool operator==(const BundleVersion& other) const;
    // Negative, zero or positive as this version is below, equal to or above
    // `other`; the qualifier compares as text.
    int Compare(const BundleVersion& other) const;

private:
    bool undefined_ = false;
    unsigned int major_ = 0;
    unsigned int minor_ = 0;
    unsigned int micro_ = 0;
    std::string qualifier_;
};

US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, const BundleVersion& version);

} // namespace cppmicroservices
