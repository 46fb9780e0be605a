/*
 * Supplies the default behaviour of the metric base classes: no sharing, hooks that do nothing,
 * and a type name for each kind of metric. Derived metrics inherit these defaults and override
 * what differs.
 */
#include "host/metric/AggregationMetric.hpp"
#include "host/metric/Algorithm.hpp"
#include "host/metric/DirectMetric.hpp"
#include "host/metric/GraphMetric.hpp"
#include "host/metric/IAlgorithmFactory.hpp"
#include "host/metric/SimpleMetric.hpp"

#include <stdexcept>

namespace metric {

Algorithm::Algorithm() = default;
Algorithm::~Algorithm() = default;

SharingType Algorithm::getSharingType() const
{
    return SharingType::NotShared;
}

std::u16string Algorithm::getFullyQualifiedTcosTypeName() const
{
    return u"metric.Algorithm";
}

void Algorithm::handleSetDynamicProperties(const DynamicProperties& /*properties*/)
{
}

void Algorithm::handleLock()
{
}

// The identifier is tested first, so an algorithm lacking both reports only the missing
// identifier. An override that skips this version loses both checks.
void Algorithm::validateImpl() const
{
    if (id_.empty()) {
        throw std::logic_error("metric::Algorithm: the algorithm has no identifier");
    }
    if (valueTypes_.empty()) {
        throw std::logic_error("metric::Algorithm: the algorithm supports no value type");
    }
}

DirectMetric::DirectMetric() = default;
DirectMetric::~DirectMetric() = default;

// Records the lock for isLocked; nothing in this class clears it again. A derived override must
// call this version, or isLocked keeps returning false.
void DirectMetric::handleLock()
{
    locked_ = true;
}
// The three open hooks are empty rather than pure, so a metric with nothing to display need not
// override them.
void DirectMetric::openResult(const data::Result& /*result*/) const
{
}
void DirectMetric::openResultDetail(const data::Result& /*result*/, std::size_t /*detail*/) const
{
}
void DirectMetric::openResultDetailGroup(const data::Result& /*result*/, std::size_t /*group*/) const
{
}

SimpleMetric::SimpleMetric() = default;
SimpleMetric::~SimpleMetric() = default;
std::u16string SimpleMetric::getFullyQualifiedTcosTypeName() const
{
    return u"metric.SimpleMetric";
}

GraphMetric::GraphMetric() = default;
GraphMetric::~GraphMetric() = default;
// Graph metrics replace the NotShared default that simple and aggregation metrics keep.
SharingType GraphMetric::getSharingType() const
{
    return SharingType::Shared;
}
std::u16string GraphMetric::getFullyQualifiedTcosTypeName() const
{
    return u"metric.GraphMetric";
}

AggregationMetric::AggregationMetric() = default;
AggregationMetric::~AggregationMetric() = default;
std::u16string AggregationMetric::getFullyQualifiedTcosTypeName() const
{
    return u"metric.AggregationMetric";
}

IAlgorithmFactory::IAlgorithmFactory() = default;
IAlgorithmFactory::~IAlgorithmFactory() = default;
bool IAlgorithmFactory::isStatic() const
{
    return false;
}

} // namespace metric
