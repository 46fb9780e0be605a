/*
 * Graph metric that counts the layers on the longest paths from a query's leaf items up to its
 * first root item.
 */
#pragma once

#include "host/metric/GraphMetric.hpp"

namespace metric {

class LayerDepth : public GraphMetric {
public:
    LayerDepth();
    ~LayerDepth() override;

    std::vector<data::Result> algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                                        const alm::gdb::QueryResult& queryResult) override;
};

} // namespace metric
