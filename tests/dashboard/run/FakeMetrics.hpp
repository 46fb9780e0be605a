#pragma once

// Stand-ins for the bundle's algorithms, for the runner's parts tested alone:
// a graph metric that gives one result per query (the query's artifacts,
// counted), a graph wrapper of it, a per-artifact metric, an aggregation of
// one child, and a factory of them by identifier.

#include "host/alm/gdb/QueryResult.hpp"
#include "host/metric/AggregationMetric.hpp"
#include "host/metric/GraphMetric.hpp"
#include "host/metric/IAlgorithmFactory.hpp"
#include "host/metric/SimpleMetric.hpp"
#include "host/metric/data/Result.hpp"
#include "host/metric/data/ResultFactory.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qdtest {

// Gives the count of the query's artifacts, on the query's artifacts; raises
// for a query whose roots include `failAt`'s artifact.
class CountingGraphMetric : public metric::GraphMetric {
public:
    std::vector<metric::data::Result> algorithm(std::shared_ptr<metric::data::ResultFactory> results,
                                                const alm::gdb::QueryResult& query) override
    {
        for (const alm::Item& root : query.getRootItems()) {
            if (failAt && root == *failAt) {
                throw std::runtime_error("no run at this root");
            }
        }
        metric::data::Result made
            = results->createResult(u"count", query.getArtifacts(), metric::data::ValueType::Uint64);
        metric::data::setValue(made, query.getArtifacts().size());
        return {made};
    }

    const alm::Item* failAt = nullptr;
};

class CountingGraphWrapper : public CountingGraphMetric, public metric::tl::TELVARImplementedAlgorithmMixin {
public:
    explicit CountingGraphWrapper(const std::u16string& function) : TELVARImplementedAlgorithmMixin(function) { }
};

// Gives 1 for each artifact; raises for `failAt`.
class OnePerArtifact : public metric::SimpleMetric {
public:
    metric::data::Result algorithm(std::shared_ptr<metric::data::ResultFactory> results,
                                   const std::vector<alm::Artifact>& artifacts) override
    {
        if (failAt != nullptr && artifacts.at(0) == *failAt) {
            throw std::runtime_error("no count here");
        }
        metric::data::Result made = results->createResult(u"one", artifacts, metric::data::ValueType::Uint64);
        metric::data::setValue(made, 1);
        return made;
    }

    const alm::Artifact* failAt = nullptr;
};

// Gives its one child's value, plus 100.
class PlusHundred : public metric::AggregationMetric {
public:
    metric::data::Result aggregate(std::shared_ptr<metric::data::ResultFactory> results,
                                   const std::vector<alm::Artifact>& artifacts,
                                   const std::vector<metric::data::Result>& children) override
    {
        metric::data::Result made = results->createResult(u"sum", artifacts, metric::data::ValueType::Uint64);
        metric::data::setValue(made, metric::data::getValue<std::uint64_t>(children.at(0)) + 100);
        return made;
    }
};

// Makes each identifier's algorithm with the function given for it; raises
// for any other identifier.
class FakeFactory : public metric::IAlgorithmFactory {
public:
    using Make = std::function<std::unique_ptr<metric::Algorithm>()>;

    explicit FakeFactory(std::map<std::u16string, Make> makers) : makers_(std::move(makers)) { }

    std::set<std::u16string> getAlgorithmIDs() const override
    {
        std::set<std::u16string> ids;
        for (const auto& m : makers_) {
            ids.insert(m.first);
        }
        return ids;
    }
    std::unique_ptr<metric::Algorithm> createAlgorithm(const std::u16string& id) override
    {
        const auto found = makers_.find(id);
        if (found == makers_.end()) {
            throw std::runtime_error("no such algorithm");
        }
        return found->second();
    }

private:
    std::map<std::u16string, Make> makers_;
};

} // namespace qdtest
