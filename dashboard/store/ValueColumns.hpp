#pragma once

#include "dashboard/sink/ReportSink.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qddash {

// A value as the columns of schema 2 keep it, so that a database sorts and
// sums counts as numbers: its type by the host's name (Uint64,
// Uint64Vector, Double, ...), a count in the integer column `value`, a
// Double in the floating column `value_real` and the text form of the other
// types in `value_text` (a list of counts as [1,2]).
struct ValueColumns {
    std::string_view type;
    std::optional<std::uint64_t> count;
    std::optional<std::string> text;
};

ValueColumns valueColumns(const ResultValue& value);

// The value of columns read back. A count is taken from `text` where the
// engine's integer could not hold it and kept its decimal form there.
// Throws a store error naming `column` for a type or text this program cannot
// read.
ResultValue valueFromColumns(std::string_view type, std::optional<std::uint64_t> count,
                             const std::optional<std::string>& text, const char* column);

// The largest count an SQLite integer holds; a larger one is stored as its
// nearest floating value, which sorts right, with the exact digits in
// `value_text`.
constexpr std::uint64_t largestSqliteInteger = 0x7FFFFFFFFFFFFFFFULL;

} // namespace qddash
