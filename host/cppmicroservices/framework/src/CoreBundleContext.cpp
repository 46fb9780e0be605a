/*
 * Keeps a framework's bundles and takes them through install, start, stop and uninstall.
 * Installing reads the manifests and makes the records; a library is loaded only when a declared
 * activator first starts. Each change of state is made under mutex_, but events, activators and
 * library loading run with it released, since they may call back into methods that lock it. While
 * a bundle starts or stops, its changing flag holds off a second attempt in place of the lock.
 */
#include "CoreBundleContext.hpp"

#include "BundleArchive.hpp"
#include "loader/BundleFile.hpp"
#include "loader/FileReader.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace cppmicroservices {
namespace {

bool isActivatorDeclared(const AnyMap& headers)
{
    // The value must be the JSON boolean true; a string such as "true" counts as no activator.
    const auto it = headers.find(Constants::BUNDLE_ACTIVATOR);
    return it != headers.end() && it->second.Type() == typeid(bool) && any_cast<bool>(it->second);
}

} // namespace

CoreBundleContext::CoreBundleContext(std::ostream* logger)
    : logger_(logger), services_(*this), listeners_([this](const std::string& message) { log(message); })
{
    // The first bundle made gets id 0, by which start and stopFramework recognise the framework
    // itself. Its context gets no core here, because weak_from_this is still empty during
    // construction.
    std::shared_ptr<BundlePrivate> system = makeBundle("System Bundle");
    system->symbolicName = "system_bundle";
    system->headers.emplace(Constants::BUNDLE_SYMBOLICNAME, system->symbolicName);
    system->state = Bundle::STATE_RESOLVED;
    bundles_.push_back(system);
}

// Takes mutex_, which is not recursive, so it must not be called with the lock held.
void CoreBundleContext::log(const std::string& message)
{
    std::lock_guard<std::mutex> lock(mutex_);
    (logger_ != nullptr ? *logger_ : std::cerr) << "cppmicroservices: " << message << '\n';
}

// Does not lock: install calls it with mutex_ held, and the constructor runs before the object is
// shared.
std::shared_ptr<BundlePrivate> CoreBundleContext::makeBundle(const std::string& location)
{
    auto bundle = std::make_shared<BundlePrivate>();
    bundle->core = this;
    bundle->id = nextBundleId_++;
    bundle->location = location;
    bundle->context = std::make_shared<BundleContextPrivate>();
    // A weak link, since the bundle owns the context and an owning link back would keep both alive
    // forever.
    bundle->context->bundle = bundle;
    return bundle;
}

Bundle CoreBundleContext::handle(const std::shared_ptr<BundlePrivate>& bundle)
{
    if (!bundle) {
        return Bundle();
    }
    // shared_from_this requires that a shared_ptr owns the core already, so this cannot be used
    // from the constructor.
    return Bundle(shared_from_this(), bundle);
}

std::shared_ptr<BundlePrivate> CoreBundleContext::bundleById(long id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& bundle : bundles_) {
        if (bundle->id == id) {
            return bundle;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<BundlePrivate>> CoreBundleContext::bundles()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy lets callers walk the list, and call back into the core, without the lock.
    return bundles_;
}

std::vector<std::shared_ptr<BundlePrivate>> CoreBundleContext::install(const std::string& location)
{
    // The file is checked before anything of it is read or loaded, and it is
    // that file, by its absolute path, that the bundle's location names.
    qd::loader::BundleFile file;
    std::vector<detail::BundleManifest> manifests;
    try {
        file = qd::loader::BundleFile::check(location, qd::loader::Framework::Own);
        {
            // The lock ends with this block, so the file is not read while other threads wait for
            // it. A path found here returns its bundles as they are and fires no event.
            std::lock_guard<std::mutex> lock(mutex_);
            std::vector<std::shared_ptr<BundlePrivate>> installed;
            std::copy_if(bundles_.begin(), bundles_.end(), std::back_inserter(installed),
                         [&](const auto& bundle) { return bundle->location == file.path(); });
            if (!installed.empty()) {
                return installed;
            }
        }
        const qd::loader::FileReader reader(file.path());
        manifests = detail::readBundleManifests(
            [&reader](std::uint64_t offset, std::size_t length) { return reader.read(offset, length); }, reader.size());
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(location + ": cannot install a bundle: " + error.what());
    }

    std::vector<std::shared_ptr<BundlePrivate>> installed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // All manifests have been read and checked by now, so a faulty one leaves no bundle of the
        // file installed.
        for (detail::BundleManifest& manifest : manifests) {
            std::shared_ptr<BundlePrivate> bundle = makeBundle(file.path());
            bundle->context->core = weak_from_this();
            bundle->symbolicName = manifest.directory;
            bundle->headers = std::move(manifest.headers);
            bundles_.push_back(bundle);
            installed.push_back(bundle);
        }
    }
    // Fired after the lock is released and once all of the file's bundles are listed, so a
    // listener can look up any of them.
    for (const auto& bundle : installed) {
        fire(BundleEvent::BUNDLE_INSTALLED, bundle, false);
    }
    return installed;
}

void CoreBundleContext::loadLibrary(const std::shared_ptr<BundlePrivate>& bundle)
{
    if (bundle->library != nullptr) {
        return;
    }
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_LOCAL
    // keeps the library's symbols from serving others loaded afterwards.
    void* library = ::dlopen(bundle->location.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        throw std::runtime_error(std::string("not a loadable library: ")
                                 + (reason != nullptr ? reason : "unknown reason"));
    }
    bundle->library = library;
    // The symbolic name in the symbol tells apart several bundles in one library: "demo" looks for
    // "_us_set_bundle_context_instance_demo". The symbol is optional. The library gets a plain
    // pointer, which the bundle's record continues to own.
    const std::string setContextName = "_us_set_bundle_context_instance_" + bundle->symbolicName;
    if (void* setContext = ::dlsym(library, setContextName.c_str())) {
        reinterpret_cast<void (*)(BundleContextPrivate*)>(setContext)(bundle->context.get());
    }
}

Bundle::State CoreBundleContext::stateOf(const BundlePrivate& bundle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bundle.state;
}

// Both fields change under one lock, so no other thread sees the new state with the old flag.
void CoreBundleContext::setState(BundlePrivate& bundle, Bundle::State state, bool changing)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bundle.state = state;
    bundle.changing = changing;
}

void CoreBundleContext::start(const std::shared_ptr<BundlePrivate>& bundle)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Starting an active bundle does nothing, while one that is changing or uninstalled is an
        // error. The checks and the marking share one lock, so only one of two threads can go on.
        if (bundle->state == Bundle::STATE_ACTIVE) {
            return;
        }
        if (bundle->changing) {
            throw std::logic_error(bundle->location + ": bundle \"" + bundle->symbolicName
                                   + "\" is already being started or stopped");
        }
        if (bundle->state == Bundle::STATE_UNINSTALLED) {
            throw std::logic_error(bundle->location + ": bundle \"" + bundle->symbolicName + "\" is uninstalled");
        }
        bundle->changing = true;
        bundle->state = Bundle::STATE_STARTING;
    }
    // The framework's own bundle has no activator or library and becomes active without events.
    if (bundle->id == 0) {
        setState(*bundle, Bundle::STATE_ACTIVE, false);
        return;
    }
    try {
        // Here a listener's exception is passed on, so a listener can prevent the start.
        fire(BundleEvent::BUNDLE_STARTING, bundle, true);
        if (isActivatorDeclared(bundle->headers)) {
            startActivator(bundle);
        }
    } catch (const std::exception& error) {
        // Undo what the listeners and the activator may have done.
        setState(*bundle, Bundle::STATE_STOPPING, true);
        fire(BundleEvent::BUNDLE_STOPPING, bundle, false);
        // The activator is null when the failure came before it was made. One whose Start threw is
        // destroyed without a call to Stop.
        if (bundle->activator != nullptr) {
            bundle->destroyActivator(bundle->activator);
            bundle->activator = nullptr;
        }
        setState(*bundle, Bundle::STATE_RESOLVED, false);
        services_.unregisterAll(bundle);
        throw std::runtime_error(bundle->location + ": cannot start bundle \"" + bundle->symbolicName
                                 + "\": " + error.what());
    }
    // Set before the event, so listeners already find the bundle active.
    setState(*bundle, Bundle::STATE_ACTIVE, false);
    fire(BundleEvent::BUNDLE_STARTED, bundle, false);
}

void CoreBundleContext::startActivator(const std::shared_ptr<BundlePrivate>& bundle)
{
    loadLibrary(bundle);
    const std::string createName = "_us_create_activator_" + bundle->symbolicName;
    const std::string destroyName = "_us_destroy_activator_" + bundle->symbolicName;
    void* create = ::dlsym(bundle->library, createName.c_str());
    void* destroy = ::dlsym(bundle->library, destroyName.c_str());
    // Both symbols are required before anything is created, as an activator could not be disposed
    // of without its destroy function.
    if (create == nullptr || destroy == nullptr) {
        throw std::runtime_error("the manifest declares an activator but the library does not export \""
                                 + (create == nullptr ? createName : destroyName) + "\"");
    }
    // Both pointers are stored before Start runs, so that the handler in start can destroy the
    // activator if Start throws.
    bundle->destroyActivator = reinterpret_cast<void (*)(BundleActivator*)>(destroy);
    bundle->activator = reinterpret_cast<BundleActivator* (*)()>(create)();
    if (bundle->activator == nullptr) {
        throw std::runtime_error("\"" + createName + "\" returned no activator");
    }
    bundle->activator->Start(BundleContext(bundle->context));
}

void CoreBundleContext::stopActivator(const std::shared_ptr<BundlePrivate>& bundle)
{
    if (bundle->activator == nullptr) {
        return;
    }
    try {
        // A failing Stop is logged and the activator still destroyed, so the rest of the shutdown
        // goes on.
        bundle->activator->Stop(BundleContext(bundle->context));
    } catch (const std::exception& error) {
        log(bundle->location + ": the activator of bundle \"" + bundle->symbolicName
            + "\" failed to stop: " + error.what());
    }
    bundle->destroyActivator(bundle->activator);
    bundle->activator = nullptr;
}

void CoreBundleContext::stop(const std::shared_ptr<BundlePrivate>& bundle)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A bundle that is not active is left alone without an error, which lets uninstall and
        // stopFramework call this for any installed bundle.
        if (bundle->state != Bundle::STATE_ACTIVE) {
            return;
        }
        if (bundle->changing) {
            throw std::logic_error(bundle->location + ": bundle \"" + bundle->symbolicName
                                   + "\" is already being started or stopped");
        }
        bundle->changing = true;
        bundle->state = Bundle::STATE_STOPPING;
    }
    // The order matters: the activator stops while its context is still usable, then the bundle's
    // listeners go, then the services it registered, and last its hold on the services of others.
    // Only then does it count as resolved.
    fire(BundleEvent::BUNDLE_STOPPING, bundle, false);
    stopActivator(bundle);
    listeners_.removeOwnedBy(bundle->id);
    services_.unregisterAll(bundle);
    services_.releaseAll(bundle);
    setState(*bundle, Bundle::STATE_RESOLVED, false);
    fire(BundleEvent::BUNDLE_STOPPED, bundle, false);
}

void CoreBundleContext::uninstall(const std::shared_ptr<BundlePrivate>& bundle)
{
    stop(bundle);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The record stays in bundles_, and this state is what makes start refuse it.
        bundle->state = Bundle::STATE_UNINSTALLED;
    }
    fire(BundleEvent::BUNDLE_UNINSTALLED, bundle, false);
}

void CoreBundleContext::initFramework(BundlePrivate& system)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The state makes the framework's context usable before it is active, and waitForStop counts
    // it as not yet stopped.
    if (system.state != Bundle::STATE_ACTIVE) {
        system.state = Bundle::STATE_STARTING;
    }
}

void CoreBundleContext::stopFramework()
{
    std::vector<std::shared_ptr<BundlePrivate>> all = bundles();
    // Runs in reverse order of installation, over a copy of the list, because stop takes the lock
    // itself. The framework's bundle is left for last.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if ((*it)->id != 0) {
            stop(*it);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The constructor put the framework's bundle first. Changing its state under the lock
        // keeps waitForStop from missing the change between its test and its wait.
        all.front()->state = Bundle::STATE_RESOLVED;
    }
    stopped_.notify_all();
}

bool CoreBundleContext::waitForStop(const BundlePrivate& system, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested again after each wake-up, so a spurious one does not end the wait.
    // It also holds at once if the framework was never started.
    const auto done
        = [&system] { return system.state != Bundle::STATE_ACTIVE && system.state != Bundle::STATE_STARTING; };
    if (timeout.count() == 0) {
        stopped_.wait(lock, done);
        return true;
    }
    return stopped_.wait_for(lock, timeout, done);
}

void CoreBundleContext::fire(BundleEvent::Type type, const std::shared_ptr<BundlePrivate>& bundle, bool rethrow)
{
    // Listeners run on the calling thread, so mutex_ must not be held here.
    listeners_.fire(BundleEvent(type, handle(bundle)), bundle->location, rethrow);
}

} // namespace cppmicroservices
