/*
 * Pairs a service event's type with the service it concerns, and prints the type by name.
 */
#include "cppmicroservices/ServiceEvent.h"

namespace cppmicroservices {

// The reference is left default-constructed, so the type alone says nothing about a real service.
ServiceEvent::ServiceEvent() : type_(SERVICE_REGISTERED)
{
}

ServiceEvent::ServiceEvent(Type type, const ServiceReferenceBase& reference) : type_(type), reference_(reference)
{
}

std::ostream& operator<<(std::ostream& os, const ServiceEvent::Type& type)
{
    switch (type) {
    case ServiceEvent::SERVICE_REGISTERED:
        return os << "REGISTERED";
    case ServiceEvent::SERVICE_MODIFIED:
        return os << "MODIFIED";
    case ServiceEvent::SERVICE_UNREGISTERING:
        return os << "UNREGISTERING";
    case ServiceEvent::SERVICE_MODIFIED_ENDMATCH:
        return os << "MODIFIED_ENDMATCH";
    }
    // Reached for a value outside the named ones, for instance one cast from an integer.
    return os << "unknown service event type " << static_cast<std::uint32_t>(type);
}

} // namespace cppmicroservices
