#pragma once

#include "host/metric/Algorithm.hpp"
#include "host/metric/data/Result.hpp"

namespace metric {

// A metric that measures artifacts directly, as opposed to aggregating
// results; the dashboard opens its results for display.
class DirectMetric : public Algorithm {
public:
    ~DirectMetric() override;

    void handleLock() override;
    virtual void openResult(const data::Result& result) const;
    virtual void openResultDetail(const data::Result& result, std::size_t detail) const;
    virtual void openResultDetailGroup(const data::Result& result, std::size_t group) const;

    bool isLocked() const { return locked_; }

protected:
    DirectMetric();

private:
    bool locked_ = false;
};

} // namespace metric
