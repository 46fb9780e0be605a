/*
 * Numbers exchanges from one atomic counter starting at 1, so threads constructing at once get
 * different values.
 */
#include "host/interpreter/msg_svc/IDType.hpp"

#include <atomic>

namespace foundation::msg_svc::exchange {

namespace {
std::atomic<std::uint64_t> nextID {1};
}

IDType::IDType() : value_(nextID.fetch_add(1, std::memory_order_relaxed))
{
}

} // namespace foundation::msg_svc::exchange
