#pragma once

#include "host/metric/IAlgorithmFactory.hpp"

#include <memory>
#include <set>
#include <string>

namespace metric {

// The bundle's one service object: creates the fifteen algorithms it serves
// by identifier. Ten are wrappers around TELVAR functions of the host; five
// are this library's own classes.
class QDAlgorithmFactory : public IAlgorithmFactory {
public:
    QDAlgorithmFactory();
    ~QDAlgorithmFactory() override;

    std::set<std::u16string> getAlgorithmIDs() const override;

    // A new algorithm, owned by the caller and marked built-in. Identifiers
    // match by exact code units. An identifier that this factory does not
    // serve raises std::invalid_argument naming it; nothing is created.
    std::unique_ptr<Algorithm> createAlgorithm(const std::u16string& algorithmID) override;

private:
    std::set<std::u16string> algorithmIDs_;
};

} // namespace metric
