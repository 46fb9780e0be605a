#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qddash {

// What a feeding metric's run (the decision count) gave for one slice of the
// code artifacts, for the aggregation it feeds, which slices them alike.
struct FedCounts {
    explicit FedCounts(std::size_t size) : counts(size), ready(made.get_future().share()) { }

    // By position in the slice: the count where the run gave a Uint64 one,
    // the message where it raised; neither where the aggregation must make
    // the count itself.
    std::vector<std::optional<std::uint64_t>> counts;
    std::map<std::size_t, std::string> errors;
    // Set once the slice's run is over, or with what escaped it.
    std::promise<void> made;
    std::shared_future<void> ready;
};

} // namespace qddash
