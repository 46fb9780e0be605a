#pragma once

#include "cppmicroservices/GlobalConfig.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

namespace cppmicroservices {

namespace detail {

inline std::string GetDemangledName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : type.name();
    std::free(demangled); // NOLINT(cppcoreguidelines-no-malloc): __cxa_demangle allocates with malloc
    return name;
}

} // namespace detail

// The name a service interface is registered and looked up under: the
// interface type's qualified C++ name, "metric::IAlgorithmFactory".
template <class T>
std::string us_service_interface_iid()
{
    return detail::GetDemangledName(typeid(T));
}

// The objects of one service, keyed by the names of the interfaces they
// implement.
using InterfaceMap = std::map<std::string, std::shared_ptr<void>>;
using InterfaceMapPtr = std::shared_ptr<InterfaceMap>;
using InterfaceMapConstPtr = std::shared_ptr<const InterfaceMap>;

// Builds an interface map entry for each of `Interfaces`, all sharing
// ownership of `impl`.
template <class... Interfaces>
class MakeInterfaceMap {
public:
    template <class Impl>
    explicit MakeInterfaceMap(const std::shared_ptr<Impl>& impl) : map_(std::make_shared<InterfaceMap>())
    {
        (map_->emplace(us_service_interface_iid<Interfaces>(),
                       std::static_pointer_cast<void>(std::static_pointer_cast<Interfaces>(impl))),
         ...);
    }

    operator InterfaceMapPtr() const { return map_; } // NOLINT(google-explicit-constructor)
    operator InterfaceMapConstPtr() const { return map_; } // NOLINT(google-explicit-constructor)

private:
    InterfaceMapPtr map_;
};

// The object for `Interface` in `map`, or null when it has none.
template <class Interface>
std::shared_ptr<Interface> ExtractInterface(const InterfaceMapConstPtr& map)
{
    if (!map) {
        return nullptr;
    }
    const auto it = map->find(us_service_interface_iid<Interface>());
    return it == map->end() ? nullptr : std::static_pointer_cast<Interface>(it->second);
}

} // namespace cppmicroservices
