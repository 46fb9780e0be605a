/*
 * Declares the interface that connects one named reference of a component to an implementation
 * object of type `T`. The overloads taking a context bind or unbind the reference as a whole,
 * those taking a service pointer a single service.
 */
#pragma once

#include "cppmicroservices/servicecomponent/ComponentContext.hpp"

#include <memory>
#include <string>

namespace cppmicroservices::service::component::detail {

// Binds one of a component's references to its implementation object.
template <class T>
class Binder {
public:
    Binder(std::string refName, std::string refType) : refName_(std::move(refName)), refType_(std::move(refType)) { }
    virtual ~Binder() = default;

    virtual void Bind(const std::shared_ptr<void>& serviceToBind, const std::shared_ptr<T>& comp) = 0;
    // `UnBind` takes one service and `Unbind` a context: the two spellings are distinct functions,
    // and an override must match the right one.
    virtual void UnBind(const std::shared_ptr<void>& serviceToUnbind, const std::shared_ptr<T>& comp) = 0;
    virtual void Bind(const std::shared_ptr<ComponentContext>& ctxt, const std::shared_ptr<T>& comp) = 0;
    virtual void Unbind(const std::shared_ptr<ComponentContext>& ctxt, const std::shared_ptr<T>& comp) = 0;

    std::string GetReferenceName() const { return refName_; }
    std::string GetReferenceType() const { return refType_; }

private:
    std::string refName_;
    std::string refType_;
};

} // namespace cppmicroservices::service::component::detail
