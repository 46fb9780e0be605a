/*
 * Splits a value into typed columns and joins them again, with the type name deciding which column
 * is read.
 */
#include "dashboard/store/ValueColumns.hpp"

#include "dashboard/status/DashboardError.hpp"
#include "dashboard/store/StoredText.hpp"

namespace qddash {

namespace {

// ValueColumns::type views one of these static literals, so it stays valid after valueColumns()
// returns.
constexpr std::string_view countType = "Uint64";
constexpr std::string_view listType = "Uint64Vector";

} // namespace

ValueColumns valueColumns(const ResultValue& value)
{
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        return ValueColumns {countType, *count, std::nullopt};
    }
    return ValueColumns {listType, std::nullopt, valueColumn(value)};
}

ResultValue valueFromColumns(std::string_view type, std::optional<std::uint64_t> count,
                             const std::optional<std::string>& text, const char* column)
{
    if (type == countType) {
        // Text goes first: where it is present for a count, it holds the exact digits.
        if (text) {
            return valueFromColumn(*text, column);
        }
        if (count) {
            return *count;
        }
    } else if (type == listType && text) {
        ResultValue list = valueFromColumn(*text, column);
        // A text such as 4 parses as a single count, so under the list type it falls through to
        // the throw.
        if (std::holds_alternative<std::vector<std::uint64_t>>(list)) {
            return list;
        }
    }
    throw DashboardError(ErrorCategory::Store,
                         std::string("a stored ") + column + " of type \"" + std::string(type)
                             + "\" is not readable by this qd-dashboard");
}

} // namespace qddash
