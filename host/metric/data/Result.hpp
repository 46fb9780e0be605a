#pragma once

#include "host/alm/Artifact.hpp"
#include "host/metric/data/MetricDynamicValue.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace metric::data {

// A metric result: the algorithm that made it, the artifacts it describes
// and its value. A reference-counted handle; a copy is the same result.
class Result {
public:
    class Impl;

    Result() = default;
    explicit Result(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) { }

    // Throws std::logic_error on an empty handle.
    Impl* operator->() const;
    bool isEmpty() const { return impl_ == nullptr; }
    const std::shared_ptr<Impl>& getImpl() const { return impl_; }

    friend bool operator==(const Result& a, const Result& b) { return a.impl_ == b.impl_; }
    friend bool operator!=(const Result& a, const Result& b) { return a.impl_ != b.impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

class Result::Impl {
public:
    Impl(std::u16string algorithmID, std::vector<alm::Artifact> artifacts, MetricDynamicValue value);
    // Results of one algorithm may share one copy of its identifier.
    Impl(std::shared_ptr<const std::u16string> algorithmID, std::vector<alm::Artifact> artifacts,
         MetricDynamicValue value);

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();

    const std::u16string& getAlgorithmID() const { return *algorithmID_; }
    const std::vector<alm::Artifact>& getArtifacts() const { return artifacts_; }
    // The result's own value object: setting it sets the result.
    MetricDynamicValue getValue() const { return value_; }

private:
    std::shared_ptr<const std::u16string> algorithmID_;
    std::vector<alm::Artifact> artifacts_;
    MetricDynamicValue value_;
};

// Sets the value of a Uint64 result; throws std::invalid_argument for a
// result of another value type.
void setValue(Result result, std::uint64_t value);
// Sets the value of a Uint64Vector result; throws std::invalid_argument for
// a result of another value type.
void setValue(Result result, std::vector<std::uint64_t> value);

// Reads a value as `T` (std::uint64_t or std::vector<std::uint64_t>).
// Throws std::invalid_argument when the value is of another type and
// std::logic_error when it was never set.
template <typename T>
T getValue(const MetricDynamicValue& value);
template <>
std::uint64_t getValue<std::uint64_t>(const MetricDynamicValue& value);
template <>
std::vector<std::uint64_t> getValue<std::vector<std::uint64_t>>(const MetricDynamicValue& value);

template <typename T>
T getValue(const Result& result)
{
    return getValue<T>(result->getValue());
}

} // namespace metric::data
