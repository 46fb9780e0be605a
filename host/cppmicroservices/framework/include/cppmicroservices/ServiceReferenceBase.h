#pragma once

#include "cppmicroservices/Any.h"
#include "cppmicroservices/GlobalConfig.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cppmicroservices {

class Bundle;
struct ServiceRegistrationBasePrivate;

// A reference to a registered service: its properties and its registrant.
// A default-constructed reference is false and refers to nothing.
class US_Framework_EXPORT ServiceReferenceBase {
public:
    ServiceReferenceBase() = default;

    explicit operator bool() const { return static_cast<bool>(d_); }

    // The property `key` (keys compare without regard to case), empty when
    // the service has no such property.
    Any GetProperty(const std::string& key) const;
    std::vector<std::string> GetPropertyKeys() const;
    void GetPropertyKeys(std::vector<std::string>& keys) const;
    // The bundle that registered the service; false once it is unregistered.
    Bundle GetBundle() const;
    // The interface name this reference was obtained for.
    std::string GetInterfaceId() const { return interfaceId_; }
    bool IsConvertibleTo(const std::string& interfaceId) const;

    bool operator==(const ServiceReferenceBase& other) const { return d_ == other.d_; }
    bool operator!=(const ServiceReferenceBase& other) const { return d_ != other.d_; }
    // Orders by ranking, then by registration order (a higher ranking and an
    // earlier registration compare greater).
    bool operator<(const ServiceReferenceBase& other) const;

    ServiceReferenceBase(std::shared_ptr<ServiceRegistrationBasePrivate> d, std::string interfaceId)
        : d_(std::move(d)), interfaceId_(std::move(interfaceId))
    {
    }
    const std::shared_ptr<ServiceRegistrationBasePrivate>& impl() const { return d_; }

private:
    std::shared_ptr<ServiceRegistrationBasePrivate> d_;
    std::string interfaceId_;
};

} // namespace cppmicroservices

template <>
struct std::hash<cppmicroservices::ServiceReferenceBase> {
    std::size_t operator()(const cppmicroservices::ServiceReferenceBase& reference) const
    {
        return std::hash<const void*>()(reference.impl().get());
    }
};
