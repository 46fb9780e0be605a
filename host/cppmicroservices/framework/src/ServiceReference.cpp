/*
 * Implements the handles through which bundles look at a registered service and withdraw it.
 * References and registrations both point to one shared registration record, whose mutex guards
 * the properties and the availability flag. The record refers to its core and registrant weakly,
 * so both must be locked, and may be gone, whenever they are needed.
 */
#include "CoreBundleContext.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace cppmicroservices {
namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// Prefers the exact key and otherwise takes the first one equal apart from case. The value is
// returned as a copy, so it stays usable after the lock is released. An empty reference or an
// unknown key gives an empty Any.
Any ServiceReferenceBase::GetProperty(const std::string& key) const
{
    if (!d_) {
        return Any();
    }
    std::lock_guard<std::mutex> lock(d_->mutex);
    const auto exact = d_->properties.find(key);
    if (exact != d_->properties.end()) {
        return exact->second;
    }
    for (const auto& [name, value] : d_->properties) {
        if (equalIgnoringCase(name, key)) {
            return value;
        }
    }
    return Any();
}

std::vector<std::string> ServiceReferenceBase::GetPropertyKeys() const
{
    std::vector<std::string> keys;
    if (d_) {
        std::lock_guard<std::mutex> lock(d_->mutex);
        for (const auto& entry : d_->properties) {
            keys.push_back(entry.first);
        }
    }
    return keys;
}

void ServiceReferenceBase::GetPropertyKeys(std::vector<std::string>& keys) const
{
    keys = GetPropertyKeys();
}

// Gives an empty Bundle once the service is unregistered, or when the core or the registrant no
// longer exists. The lock is dropped before the core is called.
Bundle ServiceReferenceBase::GetBundle() const
{
    if (!d_) {
        return Bundle();
    }
    {
        std::lock_guard<std::mutex> lock(d_->mutex);
        if (!d_->available) {
            return Bundle();
        }
    }
    auto core = d_->core.lock();
    auto registrant = d_->registrant.lock();
    return core && registrant ? core->handle(registrant) : Bundle();
}

bool ServiceReferenceBase::IsConvertibleTo(const std::string& interfaceId) const
{
    return d_ && std::find(d_->interfaces.begin(), d_->interfaces.end(), interfaceId) != d_->interfaces.end();
}

// The better service is the greater one: higher ranking first, then the lower id. With equal
// rankings, id 9 is less than id 5. Empty references sort before all others and are equal among
// themselves, as a strict ordering requires.
bool ServiceReferenceBase::operator<(const ServiceReferenceBase& other) const
{
    if (!d_ || !other.d_) {
        return !d_ && other.d_;
    }
    if (d_->ranking != other.d_->ranking) {
        return d_->ranking < other.d_->ranking;
    }
    return d_->id > other.d_->id;
}

// An empty `interfaceId` selects the first registered interface; a name the service was not
// registered under is an error.
ServiceReferenceBase ServiceRegistrationBase::GetReference(const std::string& interfaceId) const
{
    if (!d_) {
        throw std::logic_error("GetReference: the service registration is empty");
    }
    if (!interfaceId.empty()
        && std::find(d_->interfaces.begin(), d_->interfaces.end(), interfaceId) == d_->interfaces.end()) {
        throw std::invalid_argument("GetReference: the service is not registered under \"" + interfaceId + "\"");
    }
    return ServiceReferenceBase(d_, interfaceId.empty() ? d_->interfaces.front() : interfaceId);
}

void ServiceRegistrationBase::Unregister()
{
    if (!d_) {
        throw std::logic_error("Unregister: the service registration is empty");
    }
    auto core = d_->core.lock();
    if (!core) {
        throw std::logic_error("Unregister: the framework is gone");
    }
    // The registry throws std::logic_error if the service is already unregistered or on its way
    // out.
    core->services().unregister(d_);
}

ServiceFactory::~ServiceFactory() = default;
BundleActivator::~BundleActivator() = default;

} // namespace cppmicroservices
