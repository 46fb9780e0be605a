#pragma once

#include "ComponentManager.hpp"

#include <cppmicroservices/BundleActivator.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace cppmicroservices::scrimpl {

// The declarative-services runtime: reads the "scr" record of each bundle
// as it starts and runs its components until it stops. A bundle whose
// record is wrong, or whose library lacks a component's exports, fails to
// start with an error naming its location.
class SCRActivator final : public BundleActivator {
public:
    void Start(BundleContext context) override;
    void Stop(BundleContext context) override;

private:
    void onBundleEvent(const BundleEvent& event);
    void startComponents(const Bundle& bundle);
    void stopComponents(long bundleId);

    BundleContext context_;
    ListenerToken listener_;
    std::mutex mutex_;
    std::map<long, std::vector<std::shared_ptr<ComponentManager>>> managers_;
    long nextComponentId_ = 0;
};

} // namespace cppmicroservices::scrimpl
