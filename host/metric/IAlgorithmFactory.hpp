#pragma once

#include "host/metric/Algorithm.hpp"

#include <memory>
#include <set>
#include <string>

namespace metric {

// The service through which the dashboard obtains algorithms by identifier.
class IAlgorithmFactory {
public:
    IAlgorithmFactory();
    virtual ~IAlgorithmFactory();

    IAlgorithmFactory(const IAlgorithmFactory&) = delete;
    IAlgorithmFactory& operator=(const IAlgorithmFactory&) = delete;

    virtual std::set<std::u16string> getAlgorithmIDs() const = 0;
    virtual std::unique_ptr<Algorithm> createAlgorithm(const std::u16string& algorithmID) = 0;
    // Whether the factory's algorithms are fixed for the life of the process.
    virtual bool isStatic() const;
};

} // namespace metric
