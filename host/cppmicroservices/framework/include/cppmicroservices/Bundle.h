#pragma once

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/BundleVersion.h"
#include "cppmicroservices/GlobalConfig.h"

#include <memory>
#include <string>

namespace cppmicroservices {

class BundleContext;
class BundlePrivate;
class CoreBundleContext;

// A handle on an installed bundle. Copies refer to the same bundle; a
// default-constructed handle is false.
class US_Framework_EXPORT Bundle {
public:
    enum State : unsigned {
        STATE_UNINSTALLED = 0x01,
        STATE_INSTALLED = 0x02,
        STATE_RESOLVED = 0x04,
        STATE_STARTING = 0x08,
        STATE_STOPPING = 0x10,
        STATE_ACTIVE = 0x20,
    };

    Bundle() = default;
    virtual ~Bundle();
    Bundle(const Bundle&) = default;
    Bundle& operator=(const Bundle&) = default;
    Bundle(Bundle&&) noexcept = default;
    Bundle& operator=(Bundle&&) noexcept = default;

    explicit operator bool() const { return static_cast<bool>(d_); }
    bool operator==(const Bundle& other) const { return d_ == other.d_; }
    bool operator!=(const Bundle& other) const { return d_ != other.d_; }
    bool operator<(const Bundle& other) const { return GetBundleId() < other.GetBundleId(); }

    State GetState() const;
    // Valid while the bundle is starting, active or stopping; false otherwise.
    BundleContext GetBundleContext() const;
    long GetBundleId() const;
    // The absolute path of the bundle's library file, as installed.
    std::string GetLocation() const;
    std::string GetSymbolicName() const;
    // The manifest's "bundle.version"; BundleVersion::EmptyVersion() when it
    // has none.
    BundleVersion GetVersion() const;
    // The bundle's manifest.
    const AnyMap& GetHeaders() const;

    // Starts the bundle: its activator, if the manifest names one, and the
    // bundle listeners that act on starting bundles. On failure the bundle
    // stays resolved and the error, naming the bundle's location, passes to
    // the caller.
    void Start();
    // Stops the bundle and unregisters every service it registered.
    void Stop();
    void Uninstall();

    Bundle(std::shared_ptr<CoreBundleContext> core, std::shared_ptr<BundlePrivate> d)
        : core_(std::move(core)), d_(std::move(d))
    {
    }
    const std::shared_ptr<BundlePrivate>& impl() const { return d_; }

protected:
    const std::shared_ptr<CoreBundleContext>& core() const { return core_; }

private:
    std::shared_ptr<CoreBundleContext> core_;
    std::shared_ptr<BundlePrivate> d_;
};

} // namespace cppmicroservices
