/*
 * Implements the component instance for any class `T` by holding the object, its context and the
 * binders of its references. CreateInstance comes first, because it sets the object and the
 * context that the later calls pass on. Binding runs through all binders in their given order,
 * while the calls for a single reference find their binder by name. Which lifecycle operations `T`
 * has is settled at compile time, so a class without them needs no stubs.
 */
#pragma once

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/servicecomponent/ComponentContext.hpp"
#include "cppmicroservices/servicecomponent/detail/Binders.hpp"
#include "cppmicroservices/servicecomponent/detail/ComponentInstance.hpp"

#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace cppmicroservices::service::component::detail {

namespace lifecycle {

// The primary template answers false; the specialization below is chosen only when the call
// expression in its void_t compiles. An operation that is private or takes other arguments
// therefore counts as absent, without a compile error.
template <class T, class = void>
struct HasActivate : std::false_type {
};
template <class T>
struct HasActivate<
    T, std::void_t<decltype(std::declval<T&>().Activate(std::declval<const std::shared_ptr<ComponentContext>&>()))>>
    : std::true_type {
};

template <class T, class = void>
struct HasDeactivate : std::false_type {
};
template <class T>
struct HasDeactivate<
    T, std::void_t<decltype(std::declval<T&>().Deactivate(std::declval<const std::shared_ptr<ComponentContext>&>()))>>
    : std::true_type {
};

template <class T, class = void>
struct HasModified : std::false_type {
};
// Modified must accept the context and a shared map of properties; an overload with the context
// alone is not detected.
template <class T>
struct HasModified<T,
                   std::void_t<decltype(std::declval<T&>().Modified(
                       std::declval<const std::shared_ptr<ComponentContext>&>(),
                       std::declval<const std::shared_ptr<std::unordered_map<std::string, Any>>&>()))>>
    : std::true_type {
};

} // namespace lifecycle

// The component instance for implementation class `T`, provided under the
// interfaces of `InterfaceTuple`. `T` is made with its default constructor;
// its Activate, Deactivate and Modified operations are called when it has
// them and skipped when it has not. Constructor injection of references
// (`CtorInjectedRefs`) is not supported by this runtime.
template <class T, class InterfaceTuple = std::tuple<>, class... CtorInjectedRefs>
class ComponentInstanceImpl final : public ComponentInstance {
    static_assert(sizeof...(CtorInjectedRefs) == 0, "constructor injection of references is not supported");

public:
    // The binders must not be null, since each is asked for its name here. `staticRefNames` has
    // length zero because of the assertion above.
    explicit ComponentInstanceImpl(const std::array<std::string, sizeof...(CtorInjectedRefs)>& staticRefNames = {},
                                   const std::vector<std::shared_ptr<Binder<T>>>& binders = {})
        : binders_(binders)
    {
        (void)staticRefNames;
        for (std::size_t i = 0; i < binders_.size(); ++i) {
            // With two binders of one name the later index wins: names "log", "db", "log" give
            // "log" the index 2. BindReferences still calls all three.
            binderIndex_[binders_[i]->GetReferenceName()] = i;
        }
    }

    ~ComponentInstanceImpl() override = default;

    void CreateInstance(const std::shared_ptr<ComponentContext>& ctxt) override
    {
        // Kept for the calls that receive no context of their own: UnbindReferences, Activate,
        // Deactivate and Modified.
        context_ = ctxt;
        impl_ = std::make_shared<T>();
    }

    void BindReferences(const std::shared_ptr<ComponentContext>& ctxt) override
    {
        // The object is passed on as it is, so before CreateInstance the binders would receive
        // null.
        for (auto& binder : binders_) {
            binder->Bind(ctxt, impl_);
        }
    }

    void UnbindReferences() override
    {
        for (auto& binder : binders_) {
            binder->Unbind(context_, impl_);
        }
    }

    void Activate() override
    {
        // `if constexpr` discards the call when `T` has no such operation; an ordinary `if` would
        // not compile for that class.
        if constexpr (lifecycle::HasActivate<T>::value) {
            if (impl_) {
                impl_->Activate(context_);
            }
        }
    }

    void Deactivate() override
    {
        if constexpr (lifecycle::HasDeactivate<T>::value) {
            if (impl_) {
                impl_->Deactivate(context_);
            }
        }
    }

    void Modified() override
    {
        if constexpr (lifecycle::HasModified<T>::value) {
            if (impl_) {
                // Each call gets a newly made map, so the component may keep or change it without
                // touching the context's properties.
                impl_->Modified(context_,
                                std::make_shared<std::unordered_map<std::string, Any>>(context_->GetProperties()));
            }
        }
    }

    bool DoesModifiedMethodExist() override { return lifecycle::HasModified<T>::value; }

    void InvokeBindMethod(const std::string& refName, std::shared_ptr<void> svcToBind) override
    {
        binder(refName).Bind(svcToBind, impl_);
    }

    void InvokeUnbindMethod(const std::string& refName, std::shared_ptr<void> svcToUnbind) override
    {
        binder(refName).UnBind(svcToUnbind, impl_);
    }

    cppmicroservices::InterfaceMapPtr GetInterfaceMap() override
    {
        if (!impl_) {
            return nullptr;
        }
        // Numbers the interfaces so that the helper can unpack the tuple: std::tuple<A, B> gives
        // the indices 0 and 1 and ends in MakeInterfaceMap<A, B>(impl_).
        return interfaceMap(std::make_index_sequence<std::tuple_size<InterfaceTuple>::value>());
    }

    std::shared_ptr<T> GetInstance() const { return impl_; }

private:
    template <std::size_t... indices>
    cppmicroservices::InterfaceMapPtr interfaceMap(std::index_sequence<indices...>)
    {
        return MakeInterfaceMap<std::tuple_element_t<indices, InterfaceTuple>...>(impl_);
    }

    // Throws std::out_of_range for an unknown name, which InvokeBindMethod and InvokeUnbindMethod
    // let through to their caller.
    Binder<T>& binder(const std::string& refName)
    {
        const auto it = binderIndex_.find(refName);
        if (it == binderIndex_.end()) {
            throw std::out_of_range("the component has no reference named \"" + refName + "\"");
        }
        return *binders_[it->second];
    }

    std::shared_ptr<ComponentContext> context_;
    std::shared_ptr<T> impl_;
    std::vector<std::shared_ptr<Binder<T>>> binders_;
    // Positions in `binders_` by reference name; they stay valid because that vector does not
    // change after construction.
    std::map<std::string, std::size_t> binderIndex_;
};

} // namespace cppmicroservices::service::component::detail
