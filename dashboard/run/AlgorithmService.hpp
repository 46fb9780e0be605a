#pragma once

#include "dashboard/status/DashboardError.hpp"
#include "host/metric/IAlgorithmFactory.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qddash {

// The algorithm service as the dashboard host obtains it: a started service
// framework with the declarative-services runtime and the algorithm bundle,
// and the factory looked up in its registry. Destroying it stops both.
class AlgorithmService {
public:
    // The bundle beside the program, in the build's library directory.
    static std::string defaultBundlePath();

    explicit AlgorithmService(const std::string& bundlePath);
    ~AlgorithmService();

    AlgorithmService(const AlgorithmService&) = delete;
    AlgorithmService& operator=(const AlgorithmService&) = delete;

    metric::IAlgorithmFactory& getFactory() const { return *factory_; }
    // The identifiers the service publishes in its component property, in
    // property order, each once.
    const std::vector<std::string>& getPublishedIDs() const { return publishedIDs_; }
    // What the service publishes that is not as it should be but does not
    // keep it from running: an identifier listed more than once (its metric
    // runs once all the same).
    const std::vector<std::string>& getWarnings() const { return warnings_; }

private:
    struct Framework;

    std::unique_ptr<Framework> framework_;
    std::shared_ptr<metric::IAlgorithmFactory> factory_;
    std::vector<std::string> publishedIDs_;
    std::vector<std::string> warnings_;
};

} // namespace qddash
