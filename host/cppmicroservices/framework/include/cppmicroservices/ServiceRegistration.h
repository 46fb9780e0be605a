#pragma once

#include "cppmicroservices/ServiceReference.h"

#include <memory>

namespace cppmicroservices {

// The registrant's handle on a registered service.
class US_Framework_EXPORT ServiceRegistrationBase {
public:
    ServiceRegistrationBase() = default;
    explicit ServiceRegistrationBase(std::shared_ptr<ServiceRegistrationBasePrivate> d) : d_(std::move(d)) { }

    explicit operator bool() const { return static_cast<bool>(d_); }

    ServiceReferenceBase GetReference(const std::string& interfaceId = std::string()) const;
    // Removes the service from the registry; throws std::logic_error when it
    // was already unregistered.
    void Unregister();

    bool operator==(const ServiceRegistrationBase& other) const { return d_ == other.d_; }

private:
    std::shared_ptr<ServiceRegistrationBasePrivate> d_;
};

using ServiceRegistrationU = ServiceRegistrationBase;

} // namespace cppmicroservices
