#pragma once

#include "host/alm/gdb/QueryResult.hpp"
#include "host/metric/DirectMetric.hpp"
#include "host/metric/data/Result.hpp"
#include "host/metric/data/ResultFactory.hpp"

#include <memory>
#include <vector>

namespace metric {

// A metric of a graph query result, giving a list of results.
class GraphMetric : public DirectMetric {
public:
    ~GraphMetric() override;

    SharingType getSharingType() const override;
    std::u16string getFullyQualifiedTcosTypeName() const override;

    virtual std::vector<data::Result> algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                                                const alm::gdb::QueryResult& queryResult)
        = 0;

protected:
    GraphMetric();
};

} // namespace metric
