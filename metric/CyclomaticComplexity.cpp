/*
 * Adds up the unsigned counts held by a list of child results and yields one more than their total
 * as a single Uint64 result. A child may carry one count or a vector of them, and both feed the
 * same running sum. The constructor sets the identity and value type of the algorithm; the result
 * of an aggregation depends on the child results alone, not on the artifacts.
 */
#include "metric/CyclomaticComplexity.hpp"

#include "host/foundation/catalog/DashboardAggregation.hpp"
#include "host/foundation/except/MsgIdException.hpp"
#include "host/foundation/i18n/ustring.hpp"

#include <cstdint>

namespace metric {
namespace {

const char* valueTypeName(data::ValueType type)
{
    switch (type) {
    case data::ValueType::Double:
        return "Double";
    case data::ValueType::DoubleVector:
        return "DoubleVector";
    case data::ValueType::Uint64:
        return "Uint64";
    case data::ValueType::Uint64Vector:
        return "Uint64Vector";
    case data::ValueType::Fraction:
        return "Fraction";
    case data::ValueType::String:
        return "String";
    case data::ValueType::Distribution:
        return "Distribution";
    case data::ValueType::INVALID:
        return "INVALID";
    }
    // Reached only by a value outside the enumerators above. With no default label, a compiler can
    // warn when a new enumerator has no case.
    return "?";
}

} // namespace

CyclomaticComplexity::CyclomaticComplexity()
{
    setAlgorithmID(u"qdcomp.CyclomaticComplexity");
    setVersion(1);
    addSupportedValueDataType(data::ValueType::Uint64);
}

CyclomaticComplexity::~CyclomaticComplexity() = default;

data::Result CyclomaticComplexity::aggregate(std::shared_ptr<data::ResultFactory> resultFactory,
                                             const std::vector<alm::Artifact>& /*artifacts*/,
                                             const std::vector<data::Result>& childResults)
{
    const std::u16string& id = getID();
    data::Result result = resultFactory->createResult(id, {}, data::ValueType::Uint64);
    // No children gives 0 without the added one, whereas children whose counts are all zero give
    // 1.
    if (childResults.empty()) {
        data::setValue(result, 0);
        return result;
    }
    std::uint64_t sum = 0;
    for (const data::Result& child : childResults) {
        const data::MetricDynamicValue value = child->getValue();
        const data::ValueType type = value->getType();
        if (type == data::ValueType::Uint64) {
            sum += data::getValue<std::uint64_t>(value);
        } else if (type == data::ValueType::Uint64Vector) {
            // An empty vector adds nothing, but its child still keeps the list from being empty.
            // Children 3 and {2, 4} give 3 + 6 + 1 = 10.
            for (const std::uint64_t count : data::getValue<std::vector<std::uint64_t>>(value)) {
                sum += count;
            }
        } else {
            throw foundation::core::except::MsgIdException(
                dashboard::aggregation::UnsupportedDataType(id, fl::i18n::utf8_to_ustring(valueTypeName(type))));
        }
    }
    data::setValue(result, sum + 1);
    return result;
}

} // namespace metric
