#pragma once

#include "dashboard/catalog/MetricTraits.hpp"

#include <cstddef>
#include <string>
#include <utility>

namespace qddash {

// One metric of a run as its rows name it, made once for the run before
// any of its rows and kept until the run's sinks are done: a sink learns from
// it once what the metric's rows are (its id, its traits), and tells the
// run's metrics apart by their numbers. Rows hold it by reference.
class MetricHandle {
public:
    // The metric `id`, number `number` of its run, with the traits of `id`.
    MetricHandle(std::string id, std::size_t number) : MetricHandle(std::move(id), number, nullptr) { }
    // The same with `traits` in place of those of `id`.
    MetricHandle(std::string id, std::size_t number, const MetricTraits& traits)
        : MetricHandle(std::move(id), number, &traits)
    {
    }

    const std::string& getID() const { return id_; }
    const MetricTraits& getTraits() const { return *traits_; }
    // Its place among the run's metrics, from 0; no two of a run's handles
    // share one.
    std::size_t getNumber() const { return number_; }

private:
    MetricHandle(std::string id, std::size_t number, const MetricTraits* traits)
        : id_(std::move(id)), traits_(traits != nullptr ? traits : &traitsOf(id_)), number_(number)
    {
    }

    std::string id_;
    const MetricTraits* traits_;
    std::size_t number_;
};

} // namespace qddash
