/*
 * Creates a framework and gives callers a handle through which they start it, stop it and wait for
 * its end. The handle is a Bundle restricted to id 0, and the work goes on to the core behind it.
 * Init and WaitForStop reject an empty handle before they touch the core.
 */
#include "CoreBundleContext.hpp"

#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>

#include <stdexcept>

namespace cppmicroservices {

Framework::Framework(const Bundle& bundle) : Bundle(bundle)
{
    // An empty handle passes; it has no id to check, so the test for emptiness comes first.
    if (bundle && bundle.GetBundleId() != 0) {
        throw std::invalid_argument("Framework: bundle " + std::to_string(bundle.GetBundleId())
                                    + " is not the system bundle");
    }
}

void Framework::Init()
{
    if (!*this) {
        throw std::invalid_argument("the framework handle is empty");
    }
    core()->initFramework(*impl());
}

void Framework::Stop()
{
    Bundle::Stop();
}

FrameworkEvent Framework::WaitForStop(const std::chrono::milliseconds& timeout)
{
    if (!*this) {
        throw std::invalid_argument("the framework handle is empty");
    }
    if (!core()->waitForStop(*impl(), timeout)) {
        return FrameworkEvent(FrameworkEvent::FRAMEWORK_WAIT_TIMEDOUT, *this);
    }
    return FrameworkEvent(FrameworkEvent::FRAMEWORK_STOPPED, *this);
}

Framework FrameworkFactory::NewFramework(const FrameworkConfiguration& /*configuration*/, std::ostream* logger)
{
    auto core = std::make_shared<CoreBundleContext>(logger);
    const auto system = core->bundleById(0);
    // Linked once make_shared has returned, since a shared pointer to the core exists only from
    // then on.
    system->context->core = core;
    return Framework(core->handle(system));
}

} // namespace cppmicroservices
