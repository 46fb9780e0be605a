/*
 * Checks a manifest's "scr" value from the outside in and copies what it declares into plain
 * component records. parseComponents settles the version and the array, then hands each element to
 * parseComponent. A path text such as "scr.components[0]" goes down with the value and grows on
 * the way, so an error can say where it arose. No state is kept between calls, and the first error
 * ends the parse without a partial result.
 */
#include "ComponentMetadata.hpp"

#include <stdexcept>

namespace cppmicroservices::scrimpl {
namespace {

// Null stands for an absent key alone: a key whose value has the wrong type still gives a pointer,
// which expect then refuses. The pointer leads into the map and is good only as long as that entry
// lives.
const Any* find(const AnyMap& map, const std::string& key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

template <class T>
const T& expect(const Any& value, const std::string& where, const char* what)
{
    // This form of any_cast gives null for an empty value as well as for another type. The match
    // is exact, so a 1 held as a double fails expect<int>.
    const T* typed = any_cast<T>(&value);
    if (typed == nullptr) {
        throw std::runtime_error(where + " must be " + what);
    }
    return *typed;
}

std::string nonEmptyText(const Any& value, const std::string& where)
{
    const std::string& text = expect<std::string>(value, where, "a text");
    if (text.empty()) {
        throw std::runtime_error(where + " must not be empty");
    }
    return text;
}

ComponentMetadata parseComponent(const AnyMap& record, const std::string& where)
{
    ComponentMetadata component;
    const Any* implementation = find(record, "implementation-class");
    if (implementation == nullptr) {
        throw std::runtime_error(where + ": \"implementation-class\" is missing");
    }
    component.implementationClass = nonEmptyText(*implementation, where + ".implementation-class");
    // An absent name falls back to the class name, while a name that is present but empty is an
    // error.
    const Any* name = find(record, "name");
    component.name = name != nullptr ? nonEmptyText(*name, where + ".name") : component.implementationClass;

    if (const Any* properties = find(record, "properties")) {
        for (const auto& [key, value] : expect<AnyMap>(*properties, where + ".properties", "an object")) {
            component.properties.emplace(key, value);
        }
    }
    if (const Any* service = find(record, "service")) {
        const AnyMap& serviceRecord = expect<AnyMap>(*service, where + ".service", "an object");
        const Any* interfaces = find(serviceRecord, "interfaces");
        if (interfaces == nullptr) {
            throw std::runtime_error(where + ".service: \"interfaces\" is missing");
        }
        const auto& list = expect<std::vector<Any>>(*interfaces, where + ".service.interfaces", "an array");
        if (list.empty()) {
            throw std::runtime_error(where + ".service.interfaces must not be empty");
        }
        // The index becomes part of the path: a number as the second interface of the first
        // component gives "scr.components[0].service.interfaces[1] must be a text".
        for (std::size_t i = 0; i < list.size(); ++i) {
            component.interfaces.push_back(
                nonEmptyText(list[i], where + ".service.interfaces[" + std::to_string(i) + "]"));
        }
        if (const Any* scope = find(serviceRecord, "scope")) {
            if (nonEmptyText(*scope, where + ".service.scope") != "singleton") {
                // The cast cannot throw here, since nonEmptyText has already found a text.
                throw std::runtime_error(where + ".service.scope \"" + any_cast<std::string>(*scope)
                                         + "\" is not supported; only \"singleton\" is");
            }
        }
    }
    // An empty array asks for nothing and passes.
    if (const Any* references = find(record, "references")) {
        if (!expect<std::vector<Any>>(*references, where + ".references", "an array").empty()) {
            throw std::runtime_error(where + ".references: service references are not supported by this runtime");
        }
    }
    // Without a service nothing would ever ask for the component, so it is
    // made at once, as a declarative-services runtime does.
    component.immediate = component.interfaces.empty();
    // An explicit value replaces the default, so a component with interfaces can still ask to be
    // made at once.
    if (const Any* immediate = find(record, "immediate")) {
        component.immediate = expect<bool>(*immediate, where + ".immediate", "true or false");
        if (!component.immediate && component.interfaces.empty()) {
            throw std::runtime_error(where + ": a component without a service must be immediate");
        }
    }
    return component;
}

} // namespace

std::vector<ComponentMetadata> parseComponents(const Any& scr)
{
    const AnyMap& record = expect<AnyMap>(scr, "scr", "an object");
    const Any* version = find(record, "version");
    if (version == nullptr) {
        throw std::runtime_error("scr: \"version\" is missing");
    }
    // Checked before the components, so a record of another version is refused for its version and
    // not for some difference in its layout.
    if (expect<int>(*version, "scr.version", "an integer") != 1) {
        throw std::runtime_error("scr.version " + version->ToString() + " is not supported; only 1 is");
    }
    const Any* components = find(record, "components");
    if (components == nullptr) {
        throw std::runtime_error("scr: \"components\" is missing");
    }
    const auto& list = expect<std::vector<Any>>(*components, "scr.components", "an array");
    if (list.empty()) {
        throw std::runtime_error("scr.components must not be empty");
    }
    std::vector<ComponentMetadata> parsed;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string where = "scr.components[" + std::to_string(i) + "]";
        parsed.push_back(parseComponent(expect<AnyMap>(list[i], where, "an object"), where));
    }
    return parsed;
}

} // namespace cppmicroservices::scrimpl
