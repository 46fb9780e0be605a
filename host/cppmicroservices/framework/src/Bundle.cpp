/*
 * Implements the Bundle handle as a thin layer over a shared BundlePrivate: identity and manifest
 * are read straight from it, while state queries and life-cycle changes go to its core. The handle
 * passes through checked first, so an empty one throws std::invalid_argument instead of being
 * dereferenced. The bundle with id 0 is treated apart: Stop stops the whole framework and
 * Uninstall is refused.
 */
#include "CoreBundleContext.hpp"

#include <stdexcept>

namespace cppmicroservices {
namespace {

const std::shared_ptr<BundlePrivate>& checked(const std::shared_ptr<BundlePrivate>& d)
{
    if (!d) {
        throw std::invalid_argument("the bundle handle is empty");
    }
    return d;
}

} // namespace

Bundle::~Bundle() = default;

Bundle::State Bundle::GetState() const
{
    const auto& d = checked(d_);
    return d->core->stateOf(*d);
}

BundleContext Bundle::GetBundleContext() const
{
    const State state = GetState();
    // GetState has already rejected an empty handle, so d_ can be used directly. In other states
    // the caller gets a default-constructed context.
    if (state == STATE_STARTING || state == STATE_ACTIVE || state == STATE_STOPPING) {
        return BundleContext(d_->context);
    }
    return BundleContext();
}

long Bundle::GetBundleId() const
{
    return checked(d_)->id;
}

std::string Bundle::GetLocation() const
{
    return checked(d_)->location;
}

std::string Bundle::GetSymbolicName() const
{
    return checked(d_)->symbolicName;
}

BundleVersion Bundle::GetVersion() const
{
    const AnyMap& headers = checked(d_)->headers;
    const auto it = headers.find(Constants::BUNDLE_VERSION);
    if (it == headers.end()) {
        return BundleVersion::EmptyVersion();
    }
    // The pointer form of any_cast gives null for another type, so the error can name the bundle's
    // location.
    const auto* text = any_cast<std::string>(&it->second);
    if (text == nullptr) {
        throw std::invalid_argument(d_->location + ": \"bundle.version\" is not a text");
    }
    return BundleVersion::ParseVersion(*text);
}

const AnyMap& Bundle::GetHeaders() const
{
    return checked(d_)->headers;
}

void Bundle::Start()
{
    checked(d_)->core->start(d_);
}

void Bundle::Stop()
{
    const auto& d = checked(d_);
    if (d->id == 0) {
        d->core->stopFramework();
        return;
    }
    d->core->stop(d);
}

void Bundle::Uninstall()
{
    const auto& d = checked(d_);
    if (d->id == 0) {
        throw std::logic_error("the system bundle cannot be uninstalled");
    }
    d->core->uninstall(d);
}

} // namespace cppmicroservices
