#pragma once

#include "dashboard/store/StoredRun.hpp"
#include "dashboard/store/ValueColumns.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qddash {

// One row of a query's answer, its columns as an engine reads them.
class StoredRow {
public:
    StoredRow() = default;
    virtual ~StoredRow();

    StoredRow(const StoredRow&) = delete;
    StoredRow& operator=(const StoredRow&) = delete;

    // The column's text; empty for NULL.
    virtual std::string text(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual std::int64_t integer(int column) const = 0;
    // The count an integer column holds; none for NULL, or where the
    // engine's integer could not hold it (the exact digits are then in the
    // value's text column).
    virtual std::optional<std::uint64_t> count(int column) const = 0;
};

// How a store's rows are read on every engine: the queries of each schema
// (their one parameter $1, the run) and the rows made from their columns.

const char* runsQuery(long long version);
RunRecord runFromRow(const StoredRow& row);

const char* resultsQuery(long long version);
StoredResult resultFromRow(const StoredRow& row, long long version);

const char* errorsQuery();
StoredError errorFromRow(const StoredRow& row);

const char* violationsQuery(long long version);
StoredViolation violationFromRow(const StoredRow& row, long long version);

// None before schema 3.
const char* givenUuidsQuery(long long version);
std::pair<std::string, alm::Uuid> givenUuidFromRow(const StoredRow& row);

// How every engine writes a row: each text made storable (storableText()),
// the lists of ids and the value in their column forms.

struct ResultColumns {
    std::string metric;
    std::string artifacts;
    std::string forIds;
    ValueColumns value;
};
ResultColumns resultColumns(const StoredResult& result);

struct ErrorColumns {
    std::string metric;
    std::string forIds;
    std::string message;
};
ErrorColumns errorColumns(const StoredError& error);

struct ViolationColumns {
    ResultColumns row;
    std::string limit;
    // Empty without a baseline.
    std::string_view violationClass;
    std::string_view rule;
};
ViolationColumns violationColumns(const StoredViolation& violation);

RunInfo storableInfo(const RunInfo& info);

} // namespace qddash
