#pragma once

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/GlobalConfig.h"

#include <memory>
#include <ostream>
#include <string>

namespace cppmicroservices {

class Bundle;
class LDAPFilterData;
class ServiceReferenceBase;

// A filter over properties in the LDAP search-filter form of RFC 1960:
// "(&(objectclass=metric::IAlgorithmFactory)(|(rank>=2)(name=qd*))(!(off=*)))".
// Items compare text exactly (=, with * as a wildcard), without regard to
// case and white space (~=), or in order (>=, <=); a number or a boolean
// property compares with the item's text read as one; a list matches when one
// of its elements does. Keys compare without regard to case, except in
// MatchCase. A default-constructed filter is false and matches everything.
class US_Framework_EXPORT LDAPFilter {
public:
    LDAPFilter();
    // Throws std::invalid_argument saying where `filter` is not a filter.
    LDAPFilter(const std::string& filter); // NOLINT(google-explicit-constructor): as CppMicroServices has it

    explicit operator bool() const { return static_cast<bool>(d_); }

    bool Match(const ServiceReferenceBase& reference) const;
    // Matches the bundle's manifest.
    bool Match(const Bundle& bundle) const;
    bool Match(const AnyMap& dictionary) const;
    bool MatchCase(const AnyMap& dictionary) const;

    // The filter in its normal form, each item in parentheses.
    std::string ToString() const;
    bool operator==(const LDAPFilter& other) const { return ToString() == other.ToString(); }

private:
    std::shared_ptr<const LDAPFilterData> d_;
};

US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, const LDAPFilter& filter);

} // namespace cppmicroservices
