/*
 * Holds one value of a type chosen at run time and gives it back to callers who name that type
 * exactly. Any owns a Holder<T> through the Placeholder interface, which lets it copy, print and
 * identify the value without knowing T. Reading goes through the any_cast forms, which all rest on
 * the one taking a const pointer. Printing goes through the any_value_to_string overloads, which
 * call each other for the elements of containers and so follow nested values down.
 */
#pragma once

#include "cppmicroservices/GlobalConfig.h"

#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cppmicroservices {

class Any;

// Raised by any_cast when the held value is not of the requested type.
class US_Framework_EXPORT BadAnyCastException : public std::bad_cast {
public:
    explicit BadAnyCastException(std::string message = "cppmicroservices::BadAnyCastException: failed conversion")
        : message_(std::move(message))
    {
    }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

namespace detail {

// Chosen whenever the << expression in the specialisation below does not compile for T.
template <class T, class = void>
struct IsStreamable : std::false_type {
};

template <class T>
struct IsStreamable<T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {
};

} // namespace detail

// Being no template, this overload wins over the generic one for an Any, so an Any inside a
// container prints the value it holds.
std::ostream& any_value_to_string(std::ostream& os, const Any& any);

template <class T>
std::ostream& any_value_to_string(std::ostream& os, const T& value)
{
    // The branch not taken is not instantiated, which lets a type without << compile and print its
    // type name instead. A bool prints as 1 or 0.
    if constexpr (detail::IsStreamable<T>::value) {
        os << value;
    } else {
        os << typeid(T).name();
    }
    return os;
}

template <class Iterator>
std::ostream& container_to_string(std::ostream& os, Iterator first, Iterator last)
{
    // The numbers 1, 2, 3 give "[1,2,3]" and an empty range gives "[]". Texts are written without
    // quotes or escapes, so the result is for reading and not for parsing back.
    os << "[";
    for (Iterator it = first; it != last; ++it) {
        if (it != first) {
            os << ",";
        }
        any_value_to_string(os, *it);
    }
    return os << "]";
}

// More specialised than the generic template, so a vector is printed by its elements and not by
// its type name.
template <class E>
std::ostream& any_value_to_string(std::ostream& os, const std::vector<E>& values)
{
    return container_to_string(os, values.begin(), values.end());
}

template <class E>
std::ostream& any_value_to_string(std::ostream& os, const std::list<E>& values)
{
    return container_to_string(os, values.begin(), values.end());
}

template <class Map>
std::ostream& map_to_string(std::ostream& os, const Map& map)
{
    // A map of a to 1 and b to 2 gives "{a : 1, b : 2}".
    os << "{";
    bool first = true;
    for (const auto& entry : map) {
        if (!first) {
            os << ", ";
        }
        first = false;
        any_value_to_string(os, entry.first);
        os << " : ";
        any_value_to_string(os, entry.second);
    }
    return os << "}";
}

template <class K, class V>
std::ostream& any_value_to_string(std::ostream& os, const std::map<K, V>& map)
{
    return map_to_string(os, map);
}

// The order of the entries is unspecified here, unlike for std::map, so the text should not be
// compared.
template <class K, class V>
std::ostream& any_value_to_string(std::ostream& os, const std::unordered_map<K, V>& map)
{
    return map_to_string(os, map);
}

// A value of any copyable type, with its type known at run time.
class Any {
public:
    Any() = default;

    // Any itself is excluded, because a non-const Any would otherwise match this constructor
    // better than the copy constructor and end up wrapped in another Any. The type is decayed: a
    // string literal is held as const char*, and asking for std::string then fails.
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Any>>>
    Any(T&& value) // NOLINT(bugprone-forwarding-reference-overload): a converting constructor, as std::any
        : holder_(std::make_unique<Holder<std::decay_t<T>>>(std::forward<T>(value)))
    {
    }

    // Copies are deep, so two Anys never share a value. A move hands over the holder and leaves
    // the source empty.
    Any(const Any& other) : holder_(other.holder_ ? other.holder_->Clone() : nullptr) { }
    Any(Any&& other) noexcept = default;
    Any& operator=(const Any& other)
    {
        // The copy is made before anything changes, so if it throws the old value stays; assigning
        // an Any to itself works too.
        Any(other).Swap(*this);
        return *this;
    }
    Any& operator=(Any&& other) noexcept = default;
    ~Any() = default;

    Any& Swap(Any& other) noexcept
    {
        std::swap(holder_, other.holder_);
        return *this;
    }

    bool Empty() const { return !holder_; }
    const std::type_info& Type() const { return holder_ ? holder_->Type() : typeid(void); }

    // An empty Any and one holding an empty text both give an empty text; Empty tells them apart.
    std::string ToString() const
    {
        std::ostringstream os;
        if (holder_) {
            holder_->Print(os);
        }
        return os.str();
    }

private:
    template <class T>
    friend const T* any_cast(const Any* operand) noexcept;

    struct Placeholder {
        virtual ~Placeholder() = default;
        virtual std::unique_ptr<Placeholder> Clone() const = 0;
        virtual const std::type_info& Type() const = 0;
        virtual void Print(std::ostream& os) const = 0;
    };

    template <class T>
    struct Holder final : Placeholder {
        explicit Holder(const T& v) : value(v) { }
        explicit Holder(T&& v) : value(std::move(v)) { }
        // Needs a copyable T even where no copy is ever made, since a virtual function is built
        // along with its class.
        std::unique_ptr<Placeholder> Clone() const override { return std::make_unique<Holder>(value); }
        const std::type_info& Type() const override { return typeid(T); }
        void Print(std::ostream& os) const override { any_value_to_string(os, value); }
        T value;
    };

    std::unique_ptr<Placeholder> holder_;
};

inline std::ostream& any_value_to_string(std::ostream& os, const Any& any)
{
    return os << any.ToString();
}

inline std::ostream& operator<<(std::ostream& os, const Any& any)
{
    return os << any.ToString();
}

// Type identity is compared by name so that a value made in one shared
// library can be read in another.
template <class T>
const T* any_cast(const Any* operand) noexcept
{
    // Only the very same type matches: an int cannot be read as a long, nor a derived class as its
    // base. This check is what makes the static_cast below valid.
    if (operand == nullptr || operand->Empty() || operand->Type() != typeid(T)) {
        return nullptr;
    }
    return &static_cast<const Any::Holder<T>*>(operand->holder_.get())->value;
}

template <class T>
T* any_cast(Any* operand) noexcept
{
    // Casting const away is allowed because the caller passed a non-const Any and the holder's
    // value is not const.
    return const_cast<T*>(any_cast<T>(static_cast<const Any*>(operand)));
}

template <class T>
T any_cast(const Any& operand)
{
    using Value = std::remove_cv_t<std::remove_reference_t<T>>;
    // Const and reference are stripped for the lookup only. Asking for std::string returns a copy,
    // while const std::string& refers to the value inside the operand.
    const Value* value = any_cast<Value>(&operand);
    if (value == nullptr) {
        throw BadAnyCastException(std::string("cppmicroservices::BadAnyCastException: Any::any_cast: conversion from ")
                                  + operand.Type().name() + " to " + typeid(Value).name() + " failed");
    }
    return *value;
}

// Avoids the copy any_cast makes for a plain type; the reference is good until the operand is
// assigned to, moved from or destroyed.
template <class T>
const T& ref_any_cast(const Any& operand)
{
    const T* value = any_cast<T>(&operand);
    if (value == nullptr) {
        throw BadAnyCastException(std::string("cppmicroservices::BadAnyCastException: ref_any_cast: conversion from ")
                                  + operand.Type().name() + " to " + typeid(T).name() + " failed");
    }
    return *value;
}

} // namespace cppmicroservices
