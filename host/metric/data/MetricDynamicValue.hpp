#pragma once

#include "host/metric/data/ValueType.hpp"

#include <memory>

namespace metric::data {

// The value of a result, of one value type: a reference-counted handle.
class MetricDynamicValue {
public:
    class Impl;

    MetricDynamicValue() = default;
    explicit MetricDynamicValue(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) { }

    // Throws std::logic_error on an empty handle.
    Impl* operator->() const;
    bool isEmpty() const { return impl_ == nullptr; }
    const std::shared_ptr<Impl>& getImpl() const { return impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

class MetricDynamicValue::Impl {
public:
    explicit Impl(ValueType type) : type_(type) { }
    virtual ~Impl();

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ValueType getType() const { return type_; }
    bool isSet() const { return set_; }

protected:
    void markSet() { set_ = true; }

private:
    ValueType type_;
    bool set_ = false;
};

} // namespace metric::data
