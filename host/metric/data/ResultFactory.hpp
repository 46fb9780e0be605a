#pragma once

#include "host/alm/Artifact.hpp"
#include "host/metric/data/Result.hpp"
#include "host/metric/data/ValueType.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace metric::data {

// Makes the results that algorithms return.
class ResultFactory {
public:
    ResultFactory() = default;
    virtual ~ResultFactory();

    ResultFactory(const ResultFactory&) = delete;
    ResultFactory& operator=(const ResultFactory&) = delete;

    // A new result of `type` on `artifacts`, value unset.
    virtual Result createResult(const std::u16string& algorithmID, const std::vector<alm::Artifact>& artifacts,
                                ValueType type)
        = 0;
};

// The host's result factory: results in memory. Values of types other than
// Uint64 and Uint64Vector carry their type only.
class InMemoryResultFactory : public ResultFactory {
public:
    Result createResult(const std::u16string& algorithmID, const std::vector<alm::Artifact>& artifacts,
                        ValueType type) override;

    // How many results this factory has made.
    std::size_t getCreatedCount() const { return created_.load(); }

private:
    std::atomic<std::size_t> created_ {0};
    // The identifier of the last result made, shared by the results that
    // follow it with the same one.
    std::mutex idMutex_;
    std::shared_ptr<const std::u16string> lastID_;
};

} // namespace metric::data
