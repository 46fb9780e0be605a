#pragma once

#include "cppmicroservices/ServiceReference.h"

#include <cstdint>
#include <functional>
#include <ostream>

namespace cppmicroservices {

// A change of a registered service, delivered to the service listeners whose
// filter it matches, on the thread that caused it.
class US_Framework_EXPORT ServiceEvent {
public:
    enum Type : std::uint32_t {
        SERVICE_REGISTERED = 0x00000001,
        SERVICE_MODIFIED = 0x00000002,
        // Delivered before the service leaves the registry, so that users can
        // still give it back.
        SERVICE_UNREGISTERING = 0x00000004,
        SERVICE_MODIFIED_ENDMATCH = 0x00000008,
    };

    ServiceEvent();
    ServiceEvent(Type type, const ServiceReferenceBase& reference);

    explicit operator bool() const { return static_cast<bool>(reference_); }
    Type GetType() const { return type_; }
    ServiceReferenceU GetServiceReference() const { return reference_; }

    template <class S>
    ServiceReference<S> GetServiceReference() const
    {
        return reference_;
    }

private:
    Type type_;
    ServiceReferenceU reference_;
};

US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, const ServiceEvent::Type& type);

using ServiceListener = std::function<void(const ServiceEvent&)>;

} // namespace cppmicroservices
