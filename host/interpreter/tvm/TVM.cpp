/*
 * Wraps a request's sinks so that their writes are serialised, and tracks which VM is current on
 * each thread. The current VM lives in a thread-local pointer that nested scopes replace and put
 * back.
 */
#include "host/interpreter/tvm/TVM.hpp"

#include "host/interpreter/cmddistributor/CmdDistributor.hpp"
#include "host/interpreter/tvm/Factory.hpp"

#include <boost/make_shared.hpp>

#include <utility>

namespace tvm {

AdaptedSink::AdaptedSink(boost::shared_ptr<tlutil::io::TLSink> target, int stream)
    : target_(std::move(target)), stream_(stream)
{
}

void AdaptedSink::write(const std::u16string& text)
{
    // The lock belongs to this adapter, so two adapters over one target do not exclude each other.
    std::lock_guard<std::mutex> lock(mutex_);
    target_->write(text);
}

TVM::TVM(boost::shared_ptr<cmddistributor::CmdDistributor> distributor) : distributor_(std::move(distributor))
{
}

TVM::~TVM() = default;

boost::shared_ptr<tlutil::io::TLSink> TVM::adaptSink(const boost::shared_ptr<tlutil::io::TLSink>& sink,
                                                     int stream) const
{
    // AdaptedSink::write uses its target unchecked, so an empty sink is never wrapped.
    if (!sink) {
        return {};
    }
    return boost::make_shared<AdaptedSink>(sink, stream);
}

namespace {
thread_local std::shared_ptr<TVM> currentVM;
}

std::shared_ptr<TVM> Factory::getCurrentLocalTVM()
{
    return currentVM;
}

// The exchange installs the new VM and saves the old one in one step; scopes must end in reverse
// order of creation for the restore to be right.
Factory::CurrentTVMScope::CurrentTVMScope(std::shared_ptr<TVM> vm) : previous_(std::exchange(currentVM, std::move(vm)))
{
}

Factory::CurrentTVMScope::~CurrentTVMScope()
{
    currentVM = std::move(previous_);
}

} // namespace tvm
