/*
 * Defines the destructors of the two abstract classes out of line, so each class has them in one
 * place.
 */
#include "cppmicroservices/servicecomponent/ComponentContext.hpp"
#include "cppmicroservices/servicecomponent/detail/ComponentInstance.hpp"

namespace cppmicroservices::service::component {

ComponentContext::~ComponentContext() noexcept = default;

namespace detail {

ComponentInstance::~ComponentInstance() noexcept = default;

} // namespace detail
} // namespace cppmicroservices::service::component
