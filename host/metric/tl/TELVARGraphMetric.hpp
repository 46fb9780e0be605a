#pragma once

#include "host/metric/GraphMetric.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"

namespace metric::tl {

// A graph metric computed by a TELVAR function: one Uint64 result for each
// root item of the query that is an artifact, on [that root], with the
// function's count for it. Its identifier is the function name.
class TELVARGraphMetric : public GraphMetric, public TELVARImplementedAlgorithmMixin {
public:
    explicit TELVARGraphMetric(std::u16string functionName);
    ~TELVARGraphMetric() override;

    std::vector<data::Result> algorithm(std::shared_ptr<data::ResultFactory> resultFactory,
                                        const alm::gdb::QueryResult& queryResult) override;
};

} // namespace metric::tl
