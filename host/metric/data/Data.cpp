/*
 * Creates metric results and gives typed access to their values. A result holds a handle to a
 * value object tagged with its type; the typed wrappers check that tag and then share the same
 * object, so writing through a wrapper changes the result itself. The factory picks the value
 * class that matches the requested type and lets consecutive results of one algorithm share its
 * identifier string.
 */
#include "host/metric/data/MetricDynamicValue.hpp"
#include "host/metric/data/Result.hpp"
#include "host/metric/data/ResultFactory.hpp"
#include "host/metric/data/Uint64Value.hpp"

#include <stdexcept>
#include <string>

namespace metric::data {
namespace {

std::string typeNumber(ValueType type)
{
    return std::to_string(static_cast<std::uint32_t>(type));
}

// Turns an untyped handle into a typed one that shares ownership of the same object. The cast is
// unchecked, so it relies on the type tag: an object tagged Uint64 must really be a
// Uint64Value::Impl, as createResult ensures.
template <typename ValueImpl>
std::shared_ptr<ValueImpl> takeOver(const MetricDynamicValue& value, ValueType expected, const char* what)
{
    // Tested before the type, because an empty handle has no object to ask.
    if (value.isEmpty()) {
        throw std::invalid_argument(std::string(what) + ": the value is empty");
    }
    if (value.getImpl()->getType() != expected) {
        throw std::invalid_argument(std::string(what) + ": the value is of type " + typeNumber(value->getType())
                                    + ", not " + typeNumber(expected));
    }
    return std::static_pointer_cast<ValueImpl>(value.getImpl());
}

} // namespace

MetricDynamicValue::Impl* MetricDynamicValue::operator->() const
{
    if (!impl_) {
        throw std::logic_error("metric::data::MetricDynamicValue: access through an empty handle");
    }
    return impl_.get();
}

MetricDynamicValue::Impl::~Impl() = default;

Uint64Value::Uint64Value(const MetricDynamicValue& value)
    : impl_(takeOver<Impl>(value, ValueType::Uint64, "Uint64Value"))
{
}

std::uint64_t Uint64Value::Impl::getValue() const
{
    // A new value counts as unset, which keeps a never-written result from being read as a number.
    if (!isSet()) {
        throw std::logic_error("Uint64Value: the value is not set");
    }
    return value_;
}

Uint64VectorValue::Uint64VectorValue(const MetricDynamicValue& value)
    : impl_(takeOver<Impl>(value, ValueType::Uint64Vector, "Uint64VectorValue"))
{
}

// Returns a reference into the value object, valid only while that object lives; the free getValue
// below returns a copy instead.
const std::vector<std::uint64_t>& Uint64VectorValue::Impl::getValue() const
{
    if (!isSet()) {
        throw std::logic_error("Uint64VectorValue: the value is not set");
    }
    return value_;
}

Result::Impl* Result::operator->() const
{
    if (!impl_) {
        throw std::logic_error("metric::data::Result: access through an empty handle");
    }
    return impl_.get();
}

// Wraps the identifier in a string of its own, then delegates to the constructor that takes a
// shared one.
Result::Impl::Impl(std::u16string algorithmID, std::vector<alm::Artifact> artifacts, MetricDynamicValue value)
    : Impl(std::make_shared<const std::u16string>(std::move(algorithmID)), std::move(artifacts), std::move(value))
{
}

Result::Impl::Impl(std::shared_ptr<const std::u16string> algorithmID, std::vector<alm::Artifact> artifacts,
                   MetricDynamicValue value)
    : algorithmID_(std::move(algorithmID)), artifacts_(std::move(artifacts)), value_(std::move(value))
{
}

Result::Impl::~Impl() = default;

// NOLINTNEXTLINE(performance-unnecessary-value-param): the host takes the handle by value.
void setValue(Result result, std::uint64_t value)
{
    // The temporary wrapper and the result point to one value object, so the number outlives the
    // wrapper. A result holding a vector throws in the wrapper's constructor, before anything is
    // written.
    Uint64Value(result->getValue())->setValue(value);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param)
void setValue(Result result, std::vector<std::uint64_t> value)
{
    Uint64VectorValue(result->getValue())->setValue(std::move(value));
}

template <>
std::uint64_t getValue<std::uint64_t>(const MetricDynamicValue& value)
{
    return Uint64Value(value)->getValue();
}

template <>
std::vector<std::uint64_t> getValue<std::vector<std::uint64_t>>(const MetricDynamicValue& value)
{
    return Uint64VectorValue(value)->getValue();
}

ResultFactory::~ResultFactory() = default;

Result InMemoryResultFactory::createResult(const std::u16string& algorithmID,
                                           const std::vector<alm::Artifact>& artifacts, ValueType type)
{
    std::shared_ptr<MetricDynamicValue::Impl> value;
    switch (type) {
    case ValueType::Uint64:
        value = std::make_shared<Uint64Value::Impl>();
        break;
    case ValueType::Uint64Vector:
        value = std::make_shared<Uint64VectorValue::Impl>();
        break;
    default:
        // Other types get a bare object that carries only the tag, with no storage for a value;
        // the typed wrappers reject it.
        value = std::make_shared<MetricDynamicValue::Impl>(type);
        break;
    }
    std::shared_ptr<const std::u16string> id;
    {
        // Guards the cached identifier, which concurrent calls may compare and replace; the result
        // itself is built outside the lock.
        const std::lock_guard<std::mutex> lock(idMutex_);
        // Only the latest identifier is cached. Calls for A, A, B, A allocate three strings: the
        // first two results share one, B replaces it, and the last A gets a new one. Earlier
        // results keep their own string alive.
        if (!lastID_ || *lastID_ != algorithmID) {
            lastID_ = std::make_shared<const std::u16string>(algorithmID);
        }
        id = lastID_;
    }
    Result result(std::make_shared<Result::Impl>(std::move(id), artifacts, MetricDynamicValue(std::move(value))));
    // Reached only once the result exists, so a call that throws is not counted.
    ++created_;
    return result;
}

} // namespace metric::data
