#pragma once

#include "host/metric/data/MetricDynamicValue.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace metric::data {

// A Uint64 value, taken over from a result's dynamic value.
class Uint64Value {
public:
    class Impl;

    // Throws std::invalid_argument when `value` is empty or not of type Uint64.
    explicit Uint64Value(const MetricDynamicValue& value);

    Impl* operator->() const { return impl_.get(); }

private:
    std::shared_ptr<Impl> impl_;
};

class Uint64Value::Impl : public MetricDynamicValue::Impl {
public:
    Impl() : MetricDynamicValue::Impl(ValueType::Uint64) { }

    void setValue(std::uint64_t value)
    {
        value_ = value;
        markSet();
    }
    // Throws std::logic_error when the value was never set.
    std::uint64_t getValue() const;

private:
    std::uint64_t value_ = 0;
};

// A Uint64Vector value.
class Uint64VectorValue {
public:
    class Impl;

    // Throws std::invalid_argument when `value` is empty or not of type Uint64Vector.
    explicit Uint64VectorValue(const MetricDynamicValue& value);

    Impl* operator->() const { return impl_.get(); }

private:
    std::shared_ptr<Impl> impl_;
};

class Uint64VectorValue::Impl : public MetricDynamicValue::Impl {
public:
    Impl() : MetricDynamicValue::Impl(ValueType::Uint64Vector) { }

    void setValue(std::vector<std::uint64_t> value)
    {
        value_ = std::move(value);
        markSet();
    }
    // Throws std::logic_error when the value was never set.
    const std::vector<std::uint64_t>& getValue() const;

private:
    std::vector<std::uint64_t> value_;
};

} // namespace metric::data
